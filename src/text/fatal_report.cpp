#include "text/fatal_report.h"

namespace tidewell {

int ReportFatalStop(Platform& platform, OutputChannels& channels,
                    const FatalStop& stop) {
  Output(platform, channels, Channel::kConsole, {}, LineEnd::kEnd);
  Output(platform, channels, Channel::kConsole,
         {FailureMessage(stop.failure), " in ", "module ", "TIDEWELL",
          " at address ", FailureLocationText(stop.where)},
         LineEnd::kEnd);

  (void)CloseLogChannel(platform, channels.log);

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
