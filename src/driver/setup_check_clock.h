// --check's questions of the time: the mail files' ages by the listing
// against today, the clock beside them and beside the last run the log
// records, and what the next run would delete against its cap.
#ifndef TIDEWELL_DRIVER_SETUP_CHECK_CLOCK_H_
#define TIDEWELL_DRIVER_SETUP_CHECK_CLOCK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/rotated_logs.h"
#include "driver/run_state.h"
#include "driver/setup_checklist.h"
#include "platform/platform.h"

namespace tidewell {

/// What the listing says of the mail files' ages against today.
struct MailAges {
  int32_t found = 0;
  int64_t old = 0;
  int64_t after_today = 0;
  std::optional<int32_t> newest;
  std::string newest_name;  // as a line shows it
};

/// The ages of the files `state` lists, against its retention, as the pass
/// works them out.
MailAges AgesOfListed(Clock& clock, Checklist& list, const RunState& state);

/// The start of the last run that the log records, or of the newest plain
/// rotated log when the log has none; "" when none is logged, or the log
/// cannot be read.
std::string LastLoggedStart(Files& files, const std::string& log_name,
                            const std::vector<RotatedLog>& rotated);

/// The clock's line: a clock that makes every file old, or stands before
/// the last logged run, is in the way. True when it is.
bool CheckClock(Clock& clock, CommandLine& command_line, Checklist& list, const MailAges& ages,
                int32_t retention, const std::string& last_start);

/// The next run's line: what it would delete, by the listing's dates,
/// against the cap.
void CheckNextRun(Checklist& list, const Options& options, const MailAges& ages, int32_t retention,
                  bool clock_wrong);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_SETUP_CHECK_CLOCK_H_
