// --check: whether the run that the rest of the command line makes would do
// its work in its directory, as the account that asks, told as a checklist
// of one line a question, each failing one with its fix. It changes
// nothing, takes no lock and is not confined, so that it can be asked
// beside a nightly run and of any setup. Here the command and its list of
// questions; the checklist's lines are setup_checklist.h's, the questions
// of the directory's and the log's rights setup_check_access.h's, those of
// the clock and the cap setup_check_clock.h's.
#ifndef TIDEWELL_DRIVER_SETUP_CHECK_H_
#define TIDEWELL_DRIVER_SETUP_CHECK_H_

#include <string>

#include "driver/options.h"
#include "platform/platform.h"

namespace tidewell {

/// What a preview finds of the rights a real run needs: "" when this
/// account may write the directory and its log (or make the log), or else
/// the words for standard error (Console::TellInSystemWords) that say where
/// a real run would fail and the fix. Asked before the preview is confined.
std::string RealRunRefusal(Platform& platform);

/// The checklist, for the run's directory already entered: every line on
/// the screen, and the exit status, 0 when every question is answered
/// well (a note does not count against it), 1 otherwise.
int CheckSetup(Platform& platform, const Options& options);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_SETUP_CHECK_H_
