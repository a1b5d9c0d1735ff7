// The DOS services the program stands on, behind one narrow interface: the
// clock, the command tail, the console, the directory of the run and the file
// services of the run log. The POSIX implementation is the only code that
// touches the operating system; tests put a fake in its place.
#ifndef TIDEWELL_PLATFORM_PLATFORM_H_
#define TIDEWELL_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace tidewell {

/// A local date and time of day, to the second.
struct LocalDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The system date and time, as DOS get date and get time report them:
/// with hundredths of a second.
struct ClockReading : LocalDateTime {
  int hundredths = 0;
};

enum class EntryKind { kRegular, kDirectory, kSymlink, kOther };

/// One directory entry as the system shows the entry itself: never the
/// target of a link.
struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kRegular;
  bool owner_writable = true;  // false: the read-only attribute
  // The DOS attributes of a system that keeps them (Windows); POSIX has none.
  bool hidden = false;
  bool system = false;
  LocalDateTime modified;
  int64_t size = 0;
};

/// Decides, from its name alone, whether an entry is worth a look.
using NameFilter = std::function<bool(std::string_view name)>;

class Platform {
 public:
  virtual ~Platform() = default;

  /// The clock, read anew on every call.
  virtual ClockReading Now() = 0;

  /// The words on the command line after the program's name.
  virtual std::vector<std::string> Arguments() = 0;

  /// Writes bytes at the console cursor; line ends are part of the bytes.
  virtual void ConsoleWrite(std::string_view bytes) = 0;
  /// Writes bytes to standard error, for usage errors.
  virtual void ErrorWrite(std::string_view bytes) = 0;
  /// Moves the cursor from column `from` to column `to` of the current row.
  virtual void ConsoleMoveToColumn(int from, int to) = 0;
  /// The console's column count, taken at start.
  virtual int ConsoleWidth() = 0;
  virtual bool StdinRedirected() = 0;
  virtual bool StdoutRedirected() = 0;
  /// A short pause, then waits for one key with the type-ahead discarded and
  /// nothing echoed.
  virtual void WaitForKey() = 0;

  /// Reads the run's directory once and returns, looked at with lstat, the
  /// entries whose names `wanted` accepts. False when the directory cannot be
  /// read.
  virtual bool ReadDirectory(const NameFilter& wanted,
                             std::vector<DirectoryEntry>& entries) = 0;
  /// Looks at the one entry of exactly this name.
  virtual DosError LookUp(std::string_view name, DirectoryEntry& entry) = 0;
  /// Removes the entry of exactly this name from the run's directory; a link
  /// is removed, never its target.
  virtual DosError RemoveEntry(std::string_view name) = 0;

  /// Opens a file of the run's directory for reading and appending, for this
  /// run alone, creating it when `create` is set and it is missing; never
  /// truncates. Only a regular file of exactly this name is opened: a link is
  /// never followed, and a link, directory, FIFO, device or socket, like a
  /// file whose owner write bit is clear, is refused as access denied. A file
  /// that another run holds is refused as a lock violation.
  virtual DosError OpenFile(std::string_view name, bool create,
                            int& handle) = 0;
  virtual DosError FileSize(int handle, int64_t& size) = 0;
  /// Reads up to `into.size()` bytes from `offset`; `got` says how many.
  virtual DosError ReadAt(int handle, int64_t offset, std::span<char> into,
                          size_t& got) = 0;
  virtual DosError Truncate(int handle, int64_t size) = 0;
  /// Appends all of `bytes` at the end of the file, continuing short writes;
  /// on a failure, what was taken stays for the caller to cut back.
  virtual DosError Append(int handle, std::string_view bytes) = 0;
  /// Puts what was written on the disk itself.
  virtual DosError SyncFile(int handle) = 0;
  virtual DosError CloseFile(int handle) = 0;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_PLATFORM_H_
