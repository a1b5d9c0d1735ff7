/*
 * Opens an existing file and hands it out as a ReadOnlyFile only after the facts taken from its
 * open handle pass CheckOpenedLog. The object then owns the handle, and its Read and Seek share
 * one file position. Failed Win32 calls return a Status made from GetLastError.
 */
#include "platform/windows/windows_read_file.h"

#include "platform/file_checks.h"
#include "platform/windows/windows_calls.h"

namespace tidewell {
namespace {

class WindowsReadOnlyFile final : public ReadOnlyFile {
 public:
  explicit WindowsReadOnlyFile(HANDLE file) : file_(file) {}
  // Copying is deleted below because two owners would close the same handle twice.
  ~WindowsReadOnlyFile() override { CloseHandle(file_); }
  WindowsReadOnlyFile(const WindowsReadOnlyFile&) = delete;
  WindowsReadOnlyFile& operator=(const WindowsReadOnlyFile&) = delete;

  // Reads once from the current position and moves it on by `got`; the end of the file is Ok with
  // `got` 0.
  Status Read(std::span<char> into, size_t& got) override {
    DWORD read = 0;
    got = 0;
    if (ReadFile(file_, into.data(), static_cast<DWORD>(into.size()), &read, nullptr) == 0) {
      return Failed(GetLastError(), FileOperation::kRead);
    }
    got = read;
    return Status::Ok();
  }

  Status Size(int64_t& size) override {
    LARGE_INTEGER bytes;
    if (GetFileSizeEx(file_, &bytes) == 0) return Failed(GetLastError(), FileOperation::kRead);
    size = bytes.QuadPart;
    return Status::Ok();
  }

  Status Seek(int64_t offset) override {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) == 0) {
      return Failed(GetLastError(), FileOperation::kRead);
    }
    return Status::Ok();
  }

 private:
  HANDLE file_;
};

}  // namespace

Status OpenReadOnlyFile(const std::wstring& path, std::unique_ptr<ReadOnlyFile>& opened) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags =
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN;
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(GetLastError(), FileOperation::kOpen);
  // No object owns the handle yet, so a refusal must close it here; `opened` stays untouched.
  if (Status status = CheckOpenedLog(FactsOfOpenedFile(file)); !status.ok()) {
    CloseHandle(file);
    return status;
  }
  opened = std::make_unique<WindowsReadOnlyFile>(file);
  return Status::Ok();
}

}  // namespace tidewell
