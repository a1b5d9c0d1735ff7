// What earlier runs moved aside, finished before the listing: each file
// gone for good, or put back because it was written since, and told.
#ifndef TIDEWELL_DRIVER_HELD_FILES_H_
#define TIDEWELL_DRIVER_HELD_FILES_H_

#include <string_view>

#include "driver/run_state.h"
#include "platform/platform.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// Says on standard error that a removed file (`name`, as shown) was opened
/// by another program as it went, and counts it.
void TellOpenedWhileRemoved(Console& console, RunState& state, std::string_view name);

/// Finishes what earlier runs moved aside (Removals::FinishHeldFiles),
/// before the listing: says on standard error which files were put back
/// because they were written since, and each that could not be finished,
/// counting those left; a holding place that is not the run's own stops
/// the run.
[[nodiscard]] Stop FinishHeldFiles(Removals& removals, Console& console, RunState& state);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_HELD_FILES_H_
