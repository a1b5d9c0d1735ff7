// An in-memory platform for unit tests: a settable clock, a console that
// keeps its bytes, a directory of named entries with contents, and failures
// that a test can inject into any file service.
#ifndef TIDEWELL_TESTS_FAKE_PLATFORM_H_
#define TIDEWELL_TESTS_FAKE_PLATFORM_H_

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

class FakePlatform : public Platform {
 public:
  struct File {
    DirectoryEntry entry;
    std::string content;
  };

  // Adds an entry dated at noon of the given day.
  File& AddFile(const std::string& name, int year, int month, int day,
                EntryKind kind = EntryKind::kRegular);

  ClockReading clock{{2026, 12, 22, 9, 30, 0}, 0};
  int now_calls = 0;
  std::vector<std::string> arguments;
  std::string console;
  std::string errors;
  int width = 80;
  bool stdin_redirected = true;
  bool stdout_redirected = true;
  int keys_waited = 0;

  std::map<std::string, File> directory;
  bool directory_readable = true;
  int directory_reads = 0;
  std::vector<std::string> removed;
  std::map<std::string, DosError> remove_errors;
  std::map<std::string, DosError> open_errors;  // by name, for OpenFile
  DosError create_error = DosError::kNone;
  // The write that fails, counted from 1 over all appends; 0 for none.
  int failing_append = 0;
  DosError append_error = DosError::kDiskFull;
  size_t failing_append_takes = 0;  // bytes the failing write still puts in
  int appends = 0;
  DosError close_error = DosError::kNone;
  int syncs = 0;
  int open_handles = 0;

  ClockReading Now() override;
  std::vector<std::string> Arguments() override { return arguments; }
  void ConsoleWrite(std::string_view bytes) override { console += bytes; }
  void ErrorWrite(std::string_view bytes) override { errors += bytes; }
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width; }
  bool StdinRedirected() override { return stdin_redirected; }
  bool StdoutRedirected() override { return stdout_redirected; }
  void WaitForKey() override { ++keys_waited; }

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
  DosError SyncFile(int) override {
    ++syncs;
    return DosError::kNone;
  }
  DosError CloseFile(int handle) override;

  /// The content of a file of the directory, or "" when there is none.
  std::string Content(const std::string& name) const;

 private:
  std::map<int, std::string> handles_;
  int next_handle_ = 3;
};

}  // namespace tidewell

#endif  // TIDEWELL_TESTS_FAKE_PLATFORM_H_
