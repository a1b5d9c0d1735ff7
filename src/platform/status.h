// What a call of the platform came to: done, or refused with a DOS error and
// the system's own words for the refusal, such as "Permission denied", for
// the line on standard error. The words are empty when the refusal came from
// a check of the platform's own rather than from a call of the system.
#ifndef TIDEWELL_PLATFORM_STATUS_H_
#define TIDEWELL_PLATFORM_STATUS_H_

#include <string>
#include <utility>

#include "dos/dos_error.h"

namespace tidewell {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(DosError code, std::string words = {}) {
    Status status;
    status.code_ = code;
    status.words_ = std::move(words);
    return status;
  }

  bool ok() const { return code_ == DosError::kNone; }
  DosError code() const { return code_; }
  const std::string& words() const { return words_; }

 private:
  DosError code_ = DosError::kNone;
  std::string words_;
};

/// A refusal by a check of the platform's own, not by a call: no words.
inline Status Refused(DosError code) { return Status::Error(code); }

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_STATUS_H_
