/*
 * Opens the log through a Win32 handle and wraps it in a LogFile that owns the handle until Close
 * or destruction. OpenLogFile opens or creates the file, checks what the handle really refers to,
 * and sets `opened` only when that check passes. Reads, truncation and appends share the handle's
 * one file pointer, so each positions it first and none relies on where the last call left it.
 */
#include "platform/windows/windows_log_file.h"

#include "platform/file_checks.h"
#include "platform/windows/windows_calls.h"

namespace tidewell {
namespace {

// The log, by its handle. Every append goes to the file's end, where the
// run alone writes.
class WindowsLogFile final : public LogFile {
 public:
  explicit WindowsLogFile(HANDLE file) : file_(file) {}
  ~WindowsLogFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  WindowsLogFile(const WindowsLogFile&) = delete;
  WindowsLogFile& operator=(const WindowsLogFile&) = delete;

  Status Size(int64_t& size) override {
    LARGE_INTEGER bytes;
    if (GetFileSizeEx(file_, &bytes) == 0) return Failed(GetLastError(), FileOperation::kRead);
    size = bytes.QuadPart;
    return Status::Ok();
  }

  Status ReadAt(int64_t offset, std::span<char> into, size_t& got) override {
    got = 0;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) == 0) {
      return Failed(GetLastError(), FileOperation::kRead);
    }
    // ReadFile may deliver less than was asked, so reading goes on from `got` until the span is
    // full or the file ends. With 100 bytes in the file, offset 90 and room for 20, `got` ends at
    // 10 and the status is still Ok.
    while (got < into.size()) {
      DWORD read = 0;
      if (ReadFile(file_, into.data() + got, static_cast<DWORD>(into.size() - got), &read,
                   nullptr) == 0) {
        return Failed(GetLastError(), FileOperation::kRead);
      }
      if (read == 0) break;
      got += read;
    }
    return Status::Ok();
  }

  Status Truncate(int64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = size;
    // SetEndOfFile cuts at the file pointer, hence the move first; a size past the present end
    // lengthens the file.
    if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file_) == 0) {
      return Failed(GetLastError(), FileOperation::kWrite);
    }
    return Status::Ok();
  }

  Status Append(std::string_view bytes, size_t& placed) override {
    placed = 0;
    const LARGE_INTEGER zero{};
    if (SetFilePointerEx(file_, zero, nullptr, FILE_END) == 0) {
      return Failed(GetLastError(), FileOperation::kWrite);
    }
    // A write that takes nothing has found no room.
    const auto write = [this](std::string_view rest) { return WriteOnce(file_, rest); };
    if (const uint32_t error = WriteAll(bytes, write, ERROR_DISK_FULL, placed); error != 0) {
      // With kWrite a full disk becomes kDiskFull; kCreate would turn it into kDirectoryFull.
      return Failed(error, FileOperation::kWrite);
    }
    return Status::Ok();
  }

  Status Sync() override {
    if (FlushFileBuffers(file_) == 0) return Failed(GetLastError(), FileOperation::kWrite);
    return Status::Ok();
  }

  Status Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return Refused(DosError::kInvalidHandle);
    const HANDLE file = file_;
    // Cleared before the close is tried, so that the destructor cannot close the handle again,
    // even after a failure.
    file_ = INVALID_HANDLE_VALUE;
    if (CloseHandle(file) == 0) return Failed(GetLastError(), FileOperation::kClose);
    return Status::Ok();
  }

 private:
  HANDLE file_;
};

}  // namespace

Status OpenLogFile(const std::wstring& path, bool create, std::unique_ptr<LogFile>& opened) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShare = FILE_SHARE_READ;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  const FileOperation operation = OpenOrCreate(create, [&](bool make) {
    file = CreateFileW(path.c_str(), kAccess, kShare, nullptr, make ? CREATE_NEW : OPEN_EXISTING,
                       kFlags, nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE) return OpenAttempt::kOpened;
    // CREATE_NEW never opens a file that is already there; that one failure is told apart from the
    // rest.
    return make && error == ERROR_FILE_EXISTS ? OpenAttempt::kExists : OpenAttempt::kFailed;
  });
  if (file == INVALID_HANDLE_VALUE) return Failed(error, operation);
  if (Status status = CheckOpenedLog(FactsOfOpenedFile(file)); !status.ok()) {
    // No WindowsLogFile owns the handle yet, so a refusal must close it here.
    CloseHandle(file);
    return status;
  }
  opened = std::make_unique<WindowsLogFile>(file);
  return Status::Ok();
}

}  // namespace tidewell
