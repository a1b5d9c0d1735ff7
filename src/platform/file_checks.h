// What both implementations of the platform do alike around the system's
// calls, written once and free of either system: the open that may race a
// create, the check of what was opened as the log, and the write that goes
// on until every byte is in. Each system's calls come in as functions.
#ifndef TIDEWELL_PLATFORM_FILE_CHECKS_H_
#define TIDEWELL_PLATFORM_FILE_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dos/dos_error.h"
#include "platform/status.h"

namespace tidewell {

/// What one open of the system came to.
enum class OpenAttempt { kOpened, kExists, kFailed };

/// Opens a file, making it first when `create` is set. `attempt(make)` is
/// one open of the system, an exclusive create when `make`; kExists says
/// that the create found the file there. Everyone who can write the
/// directory may make the file between a look and a create: a create that
/// finds it made meanwhile opens what is there, by the same rules, instead
/// of failing. Returns the operation of the last attempt, which is the one
/// that failed when the file is not open: kCreate or kOpen.
FileOperation OpenOrCreate(bool create, const std::function<OpenAttempt(bool make)>& attempt);

/// What an opened file is, as the system tells it by the open file itself.
struct OpenedFileFacts {
  bool regular = false;  // a file on a disk: no link, directory or device
  uint32_t links = 1;
  bool owner_writable = true;
};

/// Only a regular file of this name alone is a log: a hard link planted here
/// would lead the run's writes to a file elsewhere. DOS refuses to open a
/// read-only file for writing, whoever asks. Anything else is refused as
/// kAccessDenied, a refusal of the platform's own, without words.
Status CheckOpenedLog(const OpenedFileFacts& facts);

/// One write of the system: how many bytes it took, or the system's error
/// number (nonzero) when it failed.
struct WriteStep {
  size_t taken = 0;
  uint32_t error = 0;
};
using WriteFunction = std::function<WriteStep(std::string_view bytes)>;

/// Writes all of `bytes` by `write`, going on after short writes; `placed`
/// says how many went in, also on a failure. 0, or the error of the write
/// that failed; a write that takes nothing is `stalled` (no room, or a
/// device that takes nothing).
uint32_t WriteAll(std::string_view bytes, const WriteFunction& write, uint32_t stalled,
                  size_t& placed);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_FILE_CHECKS_H_
