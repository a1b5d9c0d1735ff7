// The DOS services on Windows, where most of them are native: directory
// search with real attributes, delete, the local clock with milliseconds,
// the console with its cursor and key input. The run's directory is the
// current directory at start, held open so that it cannot be moved or
// removed while the run goes on.
#ifndef TIDEWELL_PLATFORM_WINDOWS_PLATFORM_H_
#define TIDEWELL_PLATFORM_WINDOWS_PLATFORM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

/// The one place where a Win32 error becomes a DOS error. Most Win32 errors
/// are the DOS ones under their old numbers.
DosError DosErrorFromWin32(uint32_t error, FileOperation operation);

/// The local date and time of a FILETIME (100-nanosecond ticks since 1601,
/// UTC), by the time-zone rules of that date. A time that Windows cannot
/// express reads as the last second of year 30827.
LocalDateTime LocalTimeOfFileTime(uint64_t ticks);

/// The words of a Windows command line after the program's name, in code
/// page 437 ("?" for a character it has not); "/?" becomes "--help".
std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* command_line);

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform();
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  ClockReading Now() override;
  std::vector<std::string> Arguments() override { return arguments_; }

  void ConsoleWrite(std::string_view bytes) override;
  void ErrorWrite(std::string_view bytes) override;
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width_; }
  bool StdinRedirected() override { return !stdin_console_; }
  bool StdoutRedirected() override { return !stdout_console_; }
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
  std::wstring PathOf(std::string_view name) const;
  void* HandleOf(int handle) const;

  std::vector<std::string> arguments_;
  std::wstring directory_;     // with its trailing backslash
  void* directory_handle_;     // held open for the whole run
  std::vector<void*> files_;   // open files, by the handle the program sees
  bool stdin_console_ = false;
  bool stdout_console_ = false;
  bool stderr_console_ = false;
  int width_ = 80;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_PLATFORM_H_
