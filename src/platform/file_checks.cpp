/*
 * Holds the decisions around opening, checking and writing the log, while the system calls
 * themselves are passed in as functions.
 */
#include "platform/file_checks.h"

namespace tidewell {

FileOperation OpenOrCreate(bool create, const std::function<OpenAttempt(bool make)>& attempt) {
  if (create) {
    const OpenAttempt made = attempt(true);
    // A create that failed for another reason also ends here, with no plain open tried after it.
    if (made != OpenAttempt::kExists) return FileOperation::kCreate;
  }
  (void)attempt(false);
  return FileOperation::kOpen;
}

Status CheckOpenedLog(const OpenedFileFacts& facts) {
  if (!facts.regular || facts.links > 1 || !facts.owner_writable) {
    return Refused(DosError::kAccessDenied);
  }
  return Status::Ok();
}

uint32_t WriteAll(std::string_view bytes, const WriteFunction& write, uint32_t stalled,
                  size_t& placed) {
  placed = 0;
  while (placed < bytes.size()) {
    const WriteStep step = write(bytes.substr(placed));
    if (step.error != 0) return step.error;
    // Without this stop, a write that takes nothing would repeat for ever.
    if (step.taken == 0) return stalled;
    placed += step.taken;
  }
  return 0;
}

}  // namespace tidewell
