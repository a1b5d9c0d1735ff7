/*
 * Turns a stop into the words a reader sees. The full line is built in layers: the escaped
 * subject, then the cause in the system's wording, then a detail or the failure's standard message
 * in parentheses. The location text is made separately and is not part of that line.
 */
#include "text/fatal_stop.h"

#include "text/quoting.h"

namespace tidewell {

std::string_view FailureMessage(int failure) {
  switch (failure) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kTypeMismatch:
      return "Type mismatch";
    case kFileNotFound:
      return "File not found";
    case kDiskFull:
      return "Disk full";
    case kTooManyFiles:
      return "Too many files";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

// Segment 12ABh and offset 00F0h give "12AB:00F0". Each pass writes one hex digit of both halves,
// lowest first from the right, and index 4 keeps its colon from the fill.
std::string FailureLocationText(FailureSite where) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(9, ':');
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kHex[(where.segment >> (4 * i)) & 0xF];
    text[8 - i] = kHex[(where.offset >> (4 * i)) & 0xF];
  }
  return text;
}

std::string SystemWords(std::string_view text, const CommandLineConventions& conventions) {
  std::string words(text);
  if (!conventions.slash_switches) return words;
  static constexpr std::string_view kDirectory = "directory";
  static constexpr std::string_view kFolder = "folder";
  // The search resumes behind the inserted word. Matching is by exact lower-case letters, so
  // "directories" and "Directory" stay as they are.
  for (size_t at = words.find(kDirectory); at != std::string::npos;
       at = words.find(kDirectory, at + kFolder.size())) {
    words.replace(at, kDirectory.size(), kFolder);
  }
  return words;
}

// Only the cause is reworded; the detail keeps its own spelling, even where it contains
// "directory".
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

}  // namespace tidewell
