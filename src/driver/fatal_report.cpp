#include "driver/fatal_report.h"

#include "text/quoting.h"

namespace tidewell {

std::string SystemWords(std::string_view text, const CommandLineConventions& conventions) {
  std::string words(text);
  if (!conventions.slash_switches) return words;
  static constexpr std::string_view kDirectory = "directory";
  static constexpr std::string_view kFolder = "folder";
  for (size_t at = words.find(kDirectory); at != std::string::npos;
       at = words.find(kDirectory, at + kFolder.size())) {
    words.replace(at, kDirectory.size(), kFolder);
  }
  return words;
}

std::string FailureCauseWords(const FatalStop& stop, const CommandLineConventions& conventions) {
  std::string words =
      stop.cause.empty() ? std::string("the run stopped") : SystemWords(stop.cause, conventions);
  words +=
      " (" + (stop.detail.empty() ? std::string(FailureMessage(stop.failure)) : stop.detail) + ")";
  return words;
}

std::string FailureWords(const FatalStop& stop, const CommandLineConventions& conventions) {
  // A file's name, a directory or a command line is whatever somebody
  // made it; it must not drive the terminal of whoever reads the line.
  std::string words = stop.subject.empty() ? std::string() : EscapeControls(stop.subject) + ": ";
  return words + FailureCauseWords(stop, conventions);
}

std::string FailureErrorLine(const FatalStop& stop, const CommandLineConventions& conventions) {
  return "tidewell: " + FailureWords(stop, conventions) + "\n";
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
  platform.ErrorWrite(FailureErrorLine(stop, platform.Conventions()));

  // The block tells why it ends here, as standard error did, before the
  // log is closed; the same words on every system, as the log's other
  // lines are.
  log.WriteStop(FailureWords(stop, CommandLineConventions{}));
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
