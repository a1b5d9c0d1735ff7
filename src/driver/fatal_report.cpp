#include "driver/fatal_report.h"

#include "text/quoting.h"

namespace tidewell {

std::string FailureErrorLine(const FatalStop& stop) {
  std::string line = "tidewell: ";
  // A file's name, a directory or a command line is whatever somebody
  // made it; it must not drive the terminal of whoever reads the line.
  if (!stop.subject.empty()) line += EscapeControls(stop.subject) + ": ";
  line += stop.cause.empty() ? std::string("the run stopped") : stop.cause;
  line += " (" + (stop.detail.empty() ? std::string(FailureMessage(stop.failure)) : stop.detail) +
          ")\n";
  return line;
}

int ReportFatalStop(Platform& platform, ConsoleState& console, RunLog& log, const FatalStop& stop,
                    const std::function<void()>& before_prompt) {
  Output(platform, console, {}, LineEnd::kEnd);
  Output(platform, console,
         {FailureMessage(stop.failure), " in ", "module ", "TIDEWELL", " at address ",
          FailureLocationText(stop.where)},
         LineEnd::kEnd);
  // The screen's line names no file and no cause. Standard error does,
  // whether a scheduler keeps it (cron throws standard output away) or a
  // person reads it on the terminal before the key wait.
  platform.ErrorWrite(FailureErrorLine(stop));

  (void)log.Close();
  if (before_prompt) before_prompt();

  if (!platform.StdinRedirected() && !platform.StdoutRedirected()) {
    Output(platform, console, {}, LineEnd::kEnd);
    Output(platform, console, {"Hit any key to return to system"}, LineEnd::kOpen);
    platform.WaitForKey();
    Output(platform, console, {}, LineEnd::kEnd);
  }
  return kExitFatalStop;
}

}  // namespace tidewell
