// --check's questions of the run's directory and of its log: whether the
// account that asks may write them, whose they are, and whether what
// stands under the log's name is a file that a run would open.
#ifndef TIDEWELL_DRIVER_SETUP_CHECK_ACCESS_H_
#define TIDEWELL_DRIVER_SETUP_CHECK_ACCESS_H_

#include <string>

#include "driver/setup_checklist.h"
#include "platform/platform.h"

namespace tidewell {

/// The directory's line: every file a run makes or removes is its entry.
/// True when `account` may write it.
bool CheckDirectory(Files& files, Checklist& list, const std::string& account);

/// The log's line, of the log found under `log_name` (the log's own name
/// when there is none yet).
void CheckLog(Files& files, DirectoryReader& directory, Checklist& list, const std::string& account,
              const std::string& log_name, bool directory_writable);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_SETUP_CHECK_ACCESS_H_
