// The run's retention: the days the command tail gives, or the default.
#ifndef TIDEWELL_DRIVER_RETENTION_H_
#define TIDEWELL_DRIVER_RETENTION_H_

#include <string>

#include "driver/run_state.h"
#include "platform/platform.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// Reads the days of `command_tail` into `state` (RetentionDays and
/// RetentionFromCommandTail), as the run and --check read them; a tail that
/// cannot be read is the stop, the command line named.
[[nodiscard]] Stop DecideRetention(CommandLine& command_line, const std::string& command_tail,
                                   RunState& state);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RETENTION_H_
