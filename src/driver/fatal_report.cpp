#include "driver/fatal_report.h"

namespace tidewell {

int ReportFatalStop(Console& console, RunLog& log, const FatalStop& stop,
                    const std::function<void()>& before_prompt) {
  console.Say({});
  console.Say({FailureMessage(stop.failure), " in ", "module ", "TIDEWELL", " at address ",
               FailureLocationText(stop.where)});
  // The screen's line names no file and no cause. Standard error does,
  // whether a scheduler keeps it (cron throws standard output away) or a
  // person reads it on the terminal before the key wait.
  console.TellStop(stop);

  // The block tells why it ends here, as standard error did, before the
  // log is closed; the same words on every system, as the log's other
  // lines are.
  log.WriteStop(FailureWords(stop, CommandLineConventions{}));
  (void)log.Close();
  if (before_prompt) before_prompt();

  ConsoleDevice& device = console.device();
  if (!device.StdinRedirected() && !device.StdoutRedirected()) {
    console.Say({});
    console.Say({"Hit any key to return to system"}, LineEnd::kOpen);
    device.WaitForKey();
    console.Say({});
  }
  return kExitFatalStop;
}

}  // namespace tidewell
