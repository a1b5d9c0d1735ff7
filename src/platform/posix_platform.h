// The DOS services over POSIX. The run's directory is the current directory
// as it was opened at start: every later look-up, removal and open is made
// relative to that handle, so a path changed under the run cannot lead it
// elsewhere.
#ifndef TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
#define TIDEWELL_PLATFORM_POSIX_PLATFORM_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

/// The one place where errno becomes a DOS error.
DosError DosErrorFromErrno(int error, FileOperation operation);

/// The local time of a count of seconds since 1970. A time whose year the
/// C library cannot express, or past 9999, reads as the last second of 9999
/// (before year 0: the first second of year 0), so that it still sorts on
/// its own side of every real date.
LocalDateTime LocalTimeOf(int64_t seconds);

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(std::vector<std::string> arguments);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ClockReading Now() override;
  std::vector<std::string> Arguments() override { return arguments_; }

  void ConsoleWrite(std::string_view bytes) override;
  void ErrorWrite(std::string_view bytes) override;
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override;
  bool StdinRedirected() override;
  bool StdoutRedirected() override;
  void WaitForKey() override;

  bool ReadDirectory(const NameFilter& wanted,
                     std::vector<DirectoryEntry>& entries) override;
  DosError LookUp(std::string_view name, DirectoryEntry& entry) override;
  DosError RemoveEntry(std::string_view name) override;

  DosError OpenFile(std::string_view name, bool create, int& handle) override;
  DosError FileSize(int handle, int64_t& size) override;
  DosError ReadAt(int handle, int64_t offset, std::span<char> into,
                  size_t& got) override;
  DosError Truncate(int handle, int64_t size) override;
  DosError Append(int handle, std::string_view bytes) override;
  DosError SyncFile(int handle) override;
  DosError CloseFile(int handle) override;

 private:
  bool DirectoryRemoved() const;

  std::vector<std::string> arguments_;
  int directory_ = -1;
  bool stdin_terminal_ = false;
  bool stdout_terminal_ = false;
  bool utf8_console_ = false;
  bool cursor_moves_ = false;  // a terminal that takes cursor escapes
  int width_ = 80;
  int64_t clock_second_ = -1;
  LocalDateTime clock_local_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
