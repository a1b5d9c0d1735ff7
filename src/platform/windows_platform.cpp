#include "platform/windows_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/column_text.h"
#include "dos/cp437.h"
#include "dos/dos_names.h"
#include "platform/system_platform.h"

namespace tidewell {
namespace {

std::wstring Wide(std::string_view cp437) {
  const std::u16string units = Cp437ToUtf16(cp437);
  return std::wstring(units.begin(), units.end());
}

// False for a name that code page 437 cannot write: no DOS program could
// have made it, nor name it.
bool Narrow(const wchar_t* text, std::string& cp437) {
  const std::wstring_view wide = text;
  const std::u16string units(wide.begin(), wide.end());
  return Utf16ToCp437(units, cp437);
}

// Each character in code page 437, "?" where it has none: a word or a
// message is still shown, and an option written with such a character is
// still named as unknown.
std::string Cp437OrQuestionMarks(std::wstring_view wide) {
  return Utf16ToCp437OrQuestionMarks(std::u16string(wide.begin(), wide.end()));
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetConsoleMode(handle, &mode) != 0;
}

// 0, or the system's error of the write that failed.
DWORD WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // The screen is a courtesy; a closed or full standard output must not
    // stop the run half way through its work. The caller keeps the error.
    if (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                  nullptr) == 0) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Every line on a Windows screen ends in CR LF: the lines of the run have it
// already, the help, the version and the standard-error lines get it here.
std::string WithCrLf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
    text += bytes[i];
  }
  return text;
}

// Console text is UTF-16 from the code page 437 bytes, so that it shows
// right whatever code page the console has.
DWORD WriteToConsole(HANDLE console, std::string_view bytes) {
  const std::wstring text = Wide(bytes);
  DWORD written = 0;
  if (WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
      0) {
    return GetLastError();
  }
  return 0;
}

// The system's words for an error, without the sentence's full stop.
std::string ErrorWords(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (length > 0 && text != nullptr) {
    std::wstring_view wide(text, length);
    // The system's sentence ends with a full stop and a line end.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' ||
                             wide.back() == L' ' || wide.back() == L'.')) {
      wide.remove_suffix(1);
    }
    words = Cp437OrQuestionMarks(wide);
  }
  if (text != nullptr) LocalFree(text);
  return words.empty() ? "error " + std::to_string(error) : words;
}

uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

DirectoryEntry EntryFromData(std::string name, const WIN32_FIND_DATAW& data) {
  DirectoryEntry entry;
  entry.name = std::move(name);
  const DWORD attributes = data.dwFileAttributes;
  // A reparse point (symbolic link, junction) is what it is, never the
  // entry it leads to.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    entry.kind = EntryKind::kSymlink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = EntryKind::kDirectory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    entry.kind = EntryKind::kOther;
  }
  // A link to a directory is a directory to a DOS search.
  if (entry.kind == EntryKind::kSymlink && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = EntryKind::kDirectory;
  }
  entry.owner_writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  entry.archive = (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
  entry.modified = LocalTimeOfFileTime(Ticks(data.ftLastWriteTime));
  entry.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                    data.nFileSizeLow);
  return entry;
}

// What the key wait's console control handler needs.
HANDLE g_key_input = INVALID_HANDLE_VALUE;
DWORD g_saved_input_mode = 0;

// Ctrl-C, Ctrl-Break or a closing console during the wait: the console's
// input mode is given back. Ctrl-C and Ctrl-Break then end the program after
// a line end, with the status Windows gives a program ended by Ctrl-C
// (STATUS_CONTROL_C_EXIT), which the default handler does not give under
// Wine; a closing console is left to the default handler.
BOOL WINAPI RestoreInputMode(DWORD event) {
  SetConsoleMode(g_key_input, g_saved_input_mode);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
         key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// Directory search with real attributes, delete, the local clock with
// milliseconds, the console with its cursor and key input. The run's
// directory is the current directory at start, held open so that it cannot
// be moved or removed while the run goes on.
class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform();
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  ClockReading Now() override;
  std::vector<std::string> Arguments() override { return arguments_; }
  CommandLineConventions Conventions() override { return {true, true}; }
  // Already code page 437, converted from UTF-16 as the words were taken.
  std::string ShownWord(std::string_view word) override { return std::string(word); }

  void ConsoleWrite(std::string_view bytes) override;
  void ErrorWrite(std::string_view bytes) override;
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width_; }
  bool StdinRedirected() override { return !stdin_console_; }
  bool StdoutRedirected() override { return !stdout_console_; }
  void WaitForKey() override;
  std::string LastErrorText() override;
  std::string ScreenFailure() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override { return std::nullopt; }
  // A console shows UTF-16; a redirected stream goes to a file or a program.
  bool EightBitControls() override { return false; }

  DosError EnterDirectory(std::string_view path) override;
  DosError ReadDirectory(const NameVisitor& visit) override;
  DosError LookUp(std::string_view name, DirectoryEntry& entry) override;
  DosError ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                           std::unique_ptr<RemovalClaim>& claim) override;

  DosError OpenFile(std::string_view name, bool create, int& handle) override;
  DosError FileSize(int handle, int64_t& size) override;
  DosError ReadAt(int handle, int64_t offset, std::span<char> into,
                  size_t& got) override;
  DosError Truncate(int handle, int64_t size) override;
  DosError Append(int handle, std::string_view bytes, size_t& placed) override;
  DosError SyncFile(int handle) override;
  DosError CloseFile(int handle) override;

 private:
  // Takes the current directory as the run's and holds it open.
  void HoldCurrentDirectory();
  std::wstring PathOf(std::string_view name) const;
  void* HandleOf(int handle) const;
  class Claim;
  // Every failure of a call goes through here, so that its own words can be
  // told afterwards.
  DosError Failed(uint32_t error, FileOperation operation) {
    last_error_ = error;
    return DosErrorFromWin32(error, operation);
  }
  // A refusal by a check of the platform's own, not by a call.
  DosError Refused(DosError error) {
    last_error_ = 0;
    return error;
  }
  void KeepScreenError(uint32_t error) {
    if (screen_error_ == 0) screen_error_ = error;
  }

  std::vector<std::string> arguments_;
  std::wstring directory_;     // with its trailing backslash
  void* directory_handle_;     // held open for the whole run
  std::vector<void*> files_;   // open files, by the handle the program sees
  uint32_t last_error_ = 0;
  uint32_t screen_error_ = 0;  // of the first screen write that failed
  bool stdin_console_ = false;
  bool stdout_console_ = false;
  bool stderr_console_ = false;
  int width_ = 80;
};

}  // namespace

DosError DosErrorFromWin32(uint32_t error, FileOperation operation) {
  switch (error) {
    case ERROR_SUCCESS:
      return DosError::kNone;
    case ERROR_FILE_NOT_FOUND:
      return DosError::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return DosError::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DosError::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_ACCESS_FILE:
      return DosError::kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return DosError::kInvalidHandle;
    case ERROR_SHARING_VIOLATION:
      return DosError::kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return DosError::kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull
                                                 : DosError::kDiskFull;
    case ERROR_CANNOT_MAKE:
      return DosError::kDirectoryFull;
    default:
      return DosError::kGeneralFailure;
  }
}

LocalDateTime LocalTimeOfFileTime(uint64_t ticks) {
  static constexpr LocalDateTime kLatest{30827, 12, 31, 23, 59, 59};
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (FileTimeToSystemTime(&time, &utc) == 0) return kLatest;
  if (SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) == 0) local = utc;
  return LocalDateTime{local.wYear, local.wMonth, local.wDay,
                       local.wHour, local.wMinute, local.wSecond};
}

std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* command_line) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(command_line, &count);
  if (split == nullptr) return words;
  for (int i = 1; i < count; ++i) {
    const std::string word = Cp437OrQuestionMarks(split[i]);
    words.push_back(word == "/?" ? "--help" : word);
  }
  LocalFree(split);
  return words;
}

WindowsPlatform::WindowsPlatform()
    : arguments_(ArgumentsOfCommandLine(GetCommandLineW())),
      directory_handle_(INVALID_HANDLE_VALUE) {
  HoldCurrentDirectory();

  stdin_console_ = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
  stdout_console_ = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  stderr_console_ = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (stdout_console_ &&
      GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) != 0 &&
      screen.dwSize.X > 0) {
    width_ = screen.dwSize.X;
  }
}

void WindowsPlatform::HoldCurrentDirectory() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, directory.data());
  directory.resize(got);
  if (!directory.empty() && directory.back() != L'\\') directory += L'\\';
  directory_ = directory;
  if (directory_handle_ != INVALID_HANDLE_VALUE) CloseHandle(directory_handle_);
  // Held without FILE_SHARE_DELETE: the directory cannot be renamed or
  // removed under the run.
  directory_handle_ = CreateFileW(directory_.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

WindowsPlatform::~WindowsPlatform() {
  for (void* file : files_) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  if (directory_handle_ != INVALID_HANDLE_VALUE) CloseHandle(directory_handle_);
}

ClockReading WindowsPlatform::Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return ClockReading{{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                      now.wMilliseconds / 10};
}

void WindowsPlatform::ConsoleWrite(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const std::string text = WithCrLf(bytes);
  KeepScreenError(stdout_console_ ? WriteToConsole(out, text) : WriteAll(out, text));
}

void WindowsPlatform::ErrorWrite(std::string_view bytes) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const std::string text = WithCrLf(bytes);
  if (stderr_console_) {
    (void)WriteToConsole(err, text);
  } else {
    (void)WriteAll(err, text);
  }
}

void WindowsPlatform::ConsoleMoveToColumn(int from, int to) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (stdout_console_ && GetConsoleScreenBufferInfo(out, &screen) != 0) {
    COORD place = screen.dwCursorPosition;
    place.X = static_cast<SHORT>(to - 1);
    SetConsoleCursorPosition(out, place);
    return;
  }
  KeepScreenError(WriteAll(out, ColumnMoveAsText(from, to)));
}

void WindowsPlatform::WaitForKey() {
  Sleep(250);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (GetConsoleMode(input, &saved) == 0) return;
  g_key_input = input;
  g_saved_input_mode = saved;
  // The handler is in place before the mode changes, so that Ctrl-C cannot
  // leave the console without its line input and echo.
  SetConsoleCtrlHandler(RestoreInputMode, TRUE);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                            ENABLE_PROCESSED_INPUT);
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) != 0) {
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  // What the key left behind (its release, the rest of a pasted text) is
  // not for the next program.
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, saved);
  SetConsoleCtrlHandler(RestoreInputMode, FALSE);
}

std::wstring WindowsPlatform::PathOf(std::string_view name) const {
  return directory_ + Wide(name);
}

std::string WindowsPlatform::LastErrorText() {
  return last_error_ == 0 ? std::string() : ErrorWords(last_error_);
}

std::string WindowsPlatform::ScreenFailure() {
  return screen_error_ == 0 ? std::string() : ErrorWords(screen_error_);
}

DosError WindowsPlatform::EnterDirectory(std::string_view path) {
  // A relative path starts from the run's directory, which is the current
  // one; a failed change leaves it as it was.
  if (SetCurrentDirectoryW(Wide(path).c_str()) == 0) {
    // Windows says "file not found" of a last part that is not there; what
    // is missing is a directory, which is a path.
    const DWORD error = GetLastError();
    return Failed(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error,
                  FileOperation::kLookUp);
  }
  HoldCurrentDirectory();
  return DosError::kNone;
}

DosError WindowsPlatform::ReadDirectory(const NameVisitor& visit) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = directory_ + L"*";
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty directory has no entries but is still readable.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return DosError::kNone;
    return Failed(error, FileOperation::kLookUp);
  }
  do {
    // The entry's own name only: never the 8.3 alias of a long name, so a
    // long name stays invisible here as it does on every system. A name
    // that code page 437 cannot write no DOS program could have made.
    std::string name;
    if (Narrow(data.cFileName, name)) visit(name);
  } while (FindNextFileW(search, &data) != 0);
  // The search ends with "no more files"; anything else cut it short.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Failed(error, FileOperation::kLookUp);
  return DosError::kNone;
}

DosError WindowsPlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  WIN32_FIND_DATAW data;
  const std::wstring path = PathOf(name);
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return Failed(GetLastError(), FileOperation::kLookUp);
  FindClose(search);
  std::string found;
  // Found through the 8.3 alias of a longer name: not this entry.
  if (!Narrow(data.cFileName, found) || !EqualsIgnoringCase(found, name)) {
    return Refused(DosError::kFileNotFound);
  }
  entry = EntryFromData(found, data);
  return DosError::kNone;
}

// Nothing is held between the look and the delete: Windows refuses the
// delete of a file that another program holds open, whenever it opened it.
class WindowsPlatform::Claim final : public RemovalClaim {
 public:
  Claim(WindowsPlatform& platform, std::wstring path, bool in_use)
      : platform_(platform), path_(std::move(path)), in_use_(in_use) {}

  bool InUse() const override { return in_use_; }

  DosError Remove() override {
    if (in_use_) return platform_.Refused(DosError::kSharingViolation);
    // DeleteFile removes a symbolic link itself, never its target, and
    // refuses a read-only file with error 5, as DOS does, and a file open
    // in another program with a sharing violation.
    if (DeleteFileW(path_.c_str()) == 0) {
      return platform_.Failed(GetLastError(), FileOperation::kRemove);
    }
    return DosError::kNone;
  }

 private:
  WindowsPlatform& platform_;
  std::wstring path_;
  bool in_use_;
};

DosError WindowsPlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                          std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  if (const DosError error = LookUp(name, entry); error != DosError::kNone) return error;
  std::wstring path = PathOf(name);
  bool in_use = false;
  if (entry.kind == EntryKind::kRegular) {
    // Opened as DeleteFile opens it, every sharing granted: refused with a
    // sharing violation only by a program that holds the file open without
    // letting it be deleted. Any other refusal is the delete's to meet.
    const HANDLE probe = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
    } else {
      in_use = GetLastError() == ERROR_SHARING_VIOLATION;
    }
  }
  claim = std::make_unique<Claim>(*this, std::move(path), in_use);
  return DosError::kNone;
}

void* WindowsPlatform::HandleOf(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size()) return INVALID_HANDLE_VALUE;
  return files_[static_cast<size_t>(handle)];
}

DosError WindowsPlatform::OpenFile(std::string_view name, bool create, int& handle) {
  const std::wstring path = PathOf(name);
  // Readers may look in while the run writes; a second writer, such as a
  // second run, is refused with a sharing violation. A reparse point is
  // opened as itself, so that it can be seen and refused, never followed.
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShare = FILE_SHARE_READ;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (create) {
    file = CreateFileW(path.c_str(), kAccess, kShare, nullptr, CREATE_NEW, kFlags, nullptr);
    // Somebody made it meanwhile: open what is there, by the same rules.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) create = false;
  }
  if (!create) {
    file = CreateFileW(path.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    return Failed(GetLastError(), create ? FileOperation::kCreate : FileOperation::kOpen);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(file, &information) == 0 ||
      (information.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    CloseHandle(file);
    return Refused(DosError::kAccessDenied);
  }
  // Only a file of this name alone is a log: a hard link planted here
  // would lead the run's writes to a file elsewhere.
  if (information.nNumberOfLinks > 1) {
    CloseHandle(file);
    return Refused(DosError::kAccessDenied);
  }
  files_.push_back(file);
  handle = static_cast<int>(files_.size() - 1);
  return DosError::kNone;
}

DosError WindowsPlatform::FileSize(int handle, int64_t& size) {
  LARGE_INTEGER bytes;
  if (GetFileSizeEx(HandleOf(handle), &bytes) == 0) {
    return Failed(GetLastError(), FileOperation::kRead);
  }
  size = bytes.QuadPart;
  return DosError::kNone;
}

DosError WindowsPlatform::ReadAt(int handle, int64_t offset, std::span<char> into,
                                 size_t& got) {
  got = 0;
  const HANDLE file = HandleOf(handle);
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == 0) {
    return Failed(GetLastError(), FileOperation::kRead);
  }
  while (got < into.size()) {
    DWORD read = 0;
    if (ReadFile(file, into.data() + got, static_cast<DWORD>(into.size() - got), &read,
                 nullptr) == 0) {
      return Failed(GetLastError(), FileOperation::kRead);
    }
    if (read == 0) break;
    got += read;
  }
  return DosError::kNone;
}

DosError WindowsPlatform::Truncate(int handle, int64_t size) {
  const HANDLE file = HandleOf(handle);
  LARGE_INTEGER at;
  at.QuadPart = size;
  if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0) {
    return Failed(GetLastError(), FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError WindowsPlatform::Append(int handle, std::string_view bytes, size_t& placed) {
  placed = 0;
  const HANDLE file = HandleOf(handle);
  const LARGE_INTEGER zero{};
  if (SetFilePointerEx(file, zero, nullptr, FILE_END) == 0) {
    return Failed(GetLastError(), FileOperation::kWrite);
  }
  while (!bytes.empty()) {
    DWORD n = 0;
    if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) == 0) {
      return Failed(GetLastError(), FileOperation::kWrite);
    }
    // A write that takes nothing has found no room.
    if (n == 0) return Failed(ERROR_DISK_FULL, FileOperation::kWrite);
    bytes.remove_prefix(n);
    placed += n;
  }
  return DosError::kNone;
}

DosError WindowsPlatform::SyncFile(int handle) {
  if (FlushFileBuffers(HandleOf(handle)) == 0) {
    return Failed(GetLastError(), FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError WindowsPlatform::CloseFile(int handle) {
  const HANDLE file = HandleOf(handle);
  if (file == INVALID_HANDLE_VALUE) return Refused(DosError::kInvalidHandle);
  files_[static_cast<size_t>(handle)] = INVALID_HANDLE_VALUE;
  if (CloseHandle(file) == 0) return Failed(GetLastError(), FileOperation::kClose);
  return DosError::kNone;
}

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) {
  // Windows hands over the command line as one UTF-16 text; main's words
  // would have been through the ANSI code page already.
  return std::make_unique<WindowsPlatform>();
}

}  // namespace tidewell
