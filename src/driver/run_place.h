// The run's directory: where the run and --history do their work, entered
// from the -C options before anything is read.
#ifndef TIDEWELL_DRIVER_RUN_PLACE_H_
#define TIDEWELL_DRIVER_RUN_PLACE_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

/// Makes each directory of -C in turn the run's directory, a relative one
/// from the one before; raises the failure of the first that cannot be
/// entered.
void EnterRunDirectories(Platform& platform, const std::vector<std::string>& directories);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_PLACE_H_
