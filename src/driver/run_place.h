// The run's directory: where the run and --history do their work, entered
// from the -C options before anything is read.
#ifndef TIDEWELL_DRIVER_RUN_PLACE_H_
#define TIDEWELL_DRIVER_RUN_PLACE_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// Makes each directory of -C in turn the run's directory, a relative one
/// from the one before; the stop of the first that cannot be entered.
[[nodiscard]] Stop EnterRunDirectories(RunPlace& place, CommandLine& command_line,
                                       const std::vector<std::string>& directories);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_PLACE_H_
