// The fatal stop: the one way a failure ends a run. A step that fails
// returns FatalStop with its failure number and the place that failed, and
// each step above hands it on; the run's entry point reports it once,
// closes the log and ends. Here too the words that tell a stop.
#ifndef TIDEWELL_TEXT_FATAL_STOP_H_
#define TIDEWELL_TEXT_FATAL_STOP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace tidewell {

/// Failure numbers with a message of their own.
enum Failure : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kFileNotFound = 53,
  kDiskFull = 61,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// Where a failure stopped the run: printed as "SSSS:OOOO" in the report. Each
/// failing operation has its own fixed value, the same in every build, so a
/// user's report names the place. The text's own places are here; those of
/// the run's file services stand in their table (driver/service_failure.cpp).
struct FailureSite {
  uint16_t segment;
  uint16_t offset;
};

namespace site {
inline constexpr FailureSite kNumberSuffix{0x1A04, 0x0112};
inline constexpr FailureSite kNumberTooLarge{0x1A04, 0x0136};
inline constexpr FailureSite kRounding{0x1A04, 0x0208};
inline constexpr FailureSite kColumnPlacement{0x1A0C, 0x0044};
}  // namespace site

/// A failure on its way to the run's entry point. Besides the DOS report,
/// it carries for the person who reads cron's mail what failed (a file's
/// name, or the command line) and why, in plain words.
struct FatalStop {
  int failure;
  FailureSite where;
  std::string subject;
  std::string cause;
  // The system's own word for the error ("Permission denied"), when there is
  // one that says more than the failure's message.
  std::string detail;
  // A stop that is about the run as a whole (another program holds its
  // directory), not about one file: going on past it to the next file
  // would meet it again.
  bool ends_run = false;
  // What the file's user marked it ("read-only", "hidden or system"), when
  // that is why the run would leave it: such a file is kept on purpose, and
  // a run that goes on past the files in its way (-k) keeps it without a
  // word on standard error.
  std::string kept = {};
};

/// What a step that can stop the run came to: nothing, or the stop it ends
/// the run with, handed back up to where the run meets its entry point.
using Stop = std::optional<FatalStop>;

/// The message of a failure number, or "Unprintable error".
std::string_view FailureMessage(int failure);

/// "SSSS:OOOO" in upper-case hexadecimal.
std::string FailureLocationText(FailureSite where);

/// What the line of a stop on standard error says after "tidewell: ":
/// "SUBJECT: CAUSE (MESSAGE)", the system's own word for the error in
/// place of the message when it has one, the control characters of the
/// subject escaped; as the log tells why a run stopped. The cause is in the
/// words of the system the line is for: `conventions` of Windows have
/// folders.
std::string FailureWords(const FatalStop& stop, const CommandLineConventions& conventions);
/// What it says of the subject: "CAUSE (MESSAGE)", as the log tells why a
/// file was left.
std::string FailureCauseWords(const FatalStop& stop, const CommandLineConventions& conventions);

/// `text` (the program's own words, never a name) as a Windows admin reads
/// it, where the system's switches are written "/x": a directory is a
/// folder there ("is a folder, not removed").
std::string SystemWords(std::string_view text, const CommandLineConventions& conventions);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_FATAL_STOP_H_
