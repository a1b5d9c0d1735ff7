/*
 * Turns the command tail into a day count, reading a number and then rounding it; a failure in
 * either step leaves by the last lines, which name the command line.
 */
#include "driver/retention.h"

#include <string>

#include "text/command_tail.h"

namespace tidewell {

Stop DecideRetention(CommandLine& command_line, const std::string& command_tail, RunState& state) {
  const TailNumber number = ReadNumber(NormalizeCommandTail(command_tail));
  Stop stop = number.stop;
  if (!stop) {
    // Decided before rounding, so 0.4 still counts as given, while 0 takes the default.
    state.RetentionFromCommandTail = number.value > 0.0;
    if (!state.RetentionFromCommandTail) {
      state.RetentionDays = kDefaultRetentionDays;
      return std::nullopt;
    }
    const WholeNumber whole = RoundToWhole(number.value);
    state.RetentionDays = whole.value;
    if (!whole.stop) return std::nullopt;
    stop = whole.stop;
  }
  stop->subject = "command line \"" + command_line.ShownWord(command_tail) + "\"";
  return stop;
}

}  // namespace tidewell
