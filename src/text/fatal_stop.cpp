/*
 * Supplies the two texts of a failure report: the message for a failure number and the printed
 * form of the place that raised it.
 */
#include "text/fatal_stop.h"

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

std::string FailureLocationText(FailureSite where) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Filled with colons so that index 4, which the loop does not write, is already the separator.
  std::string text(9, ':');
  // Takes the lowest four bits first and fills each half from its right end: 1A04h puts "4" at
  // index 3 and "1" at index 0.
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kHex[(where.segment >> (4 * i)) & 0xF];
    text[8 - i] = kHex[(where.offset >> (4 * i)) & 0xF];
  }
  return text;
}

}  // namespace tidewell
