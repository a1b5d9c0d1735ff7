/*
 * Turns a caught FatalStop into what the user sees: a console report with message and location, an
 * extra line on standard error when standard output is redirected, and a key prompt for an
 * interactive run. The log is closed before before_prompt runs and before the wait, so it is not
 * held open while the prompt stands.
 */
#include "text/fatal_report.h"

namespace tidewell {

// Subject "MAIL3.DAT", cause "read-only, not removed", failure 75 and no detail give "tidewell:
// MAIL3.DAT: read-only, not removed (Path/File access error)".
std::string FailureErrorLine(const FatalStop& stop) {
  std::string line = "tidewell: ";
  if (!stop.subject.empty()) line += stop.subject + ": ";
  line += stop.cause.empty() ? std::string("the run stopped") : stop.cause;
  line += " (" + (stop.detail.empty() ? std::string(FailureMessage(stop.failure)) : stop.detail) +
          ")\n";
  return line;
}

int ReportFatalStop(Platform& platform, OutputChannels& channels,
                    const FatalStop& stop, const std::function<void()>& before_prompt) {
  Output(platform, channels, Channel::kConsole, {}, LineEnd::kEnd);
  Output(platform, channels, Channel::kConsole,
         {FailureMessage(stop.failure), " in ", "module ", "TIDEWELL",
          " at address ", FailureLocationText(stop.where)},
         LineEnd::kEnd);
  // A screen that nobody watches (cron throws standard output away, or
  // mails it among the rest) must not be the only place the failure shows.
  if (platform.StdoutRedirected()) platform.ErrorWrite(FailureErrorLine(stop));

  (void)CloseLogChannel(platform, channels.log);
  if (before_prompt) before_prompt();

  // Either stream being redirected skips the wait, so such a run ends without a keypress.
  if (!platform.StdinRedirected() && !platform.StdoutRedirected()) {
    Output(platform, channels, Channel::kConsole, {}, LineEnd::kEnd);
    Output(platform, channels, Channel::kConsole,
           {"Hit any key to return to system"}, LineEnd::kOpen);
    platform.WaitForKey();
    Output(platform, channels, Channel::kConsole, {}, LineEnd::kEnd);
  }
  return kExitFatalStop;
}

}  // namespace tidewell
