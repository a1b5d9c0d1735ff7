#include "platform/windows/windows_platform.h"

#include "platform/windows/windows_calls.h"

#include <shellapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/column_text.h"
#include "dos/cp437.h"
#include "dos/dos_names.h"
#include "platform/system_platform.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_log_file.h"
#include "platform/windows/windows_read_file.h"

namespace tidewell {

std::wstring Wide(std::string_view cp437) {
  const std::u16string units = Cp437ToUtf16(cp437);
  return std::wstring(units.begin(), units.end());
}

std::string Cp437OrQuestionMarks(std::wstring_view wide) {
  return Utf16ToCp437OrQuestionMarks(std::u16string(wide.begin(), wide.end()));
}

std::string ErrorWords(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (length > 0 && text != nullptr) {
    std::wstring_view wide(text, length);
    // The system's sentence ends with a full stop and a line end.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
      wide.remove_suffix(1);
    }
    words = Cp437OrQuestionMarks(wide);
  }
  if (text != nullptr) LocalFree(text);
  return words.empty() ? "error " + std::to_string(error) : words;
}

Status Failed(DWORD error, FileOperation operation) {
  return Status::Error(DosErrorFromWin32(error, operation), ErrorWords(error));
}

WriteStep WriteOnce(HANDLE handle, std::string_view bytes) {
  DWORD written = 0;
  if (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0) {
    return WriteStep{0, GetLastError()};
  }
  return WriteStep{written, 0};
}

OpenedFileFacts FactsOfOpenedFile(HANDLE file) {
  OpenedFileFacts facts;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &information) == 0) {
    facts.regular = false;
    return facts;
  }
  facts.regular =
      (information.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  facts.links = information.nNumberOfLinks;
  facts.owner_writable = true;
  return facts;
}

namespace {

// False for a name that code page 437 cannot write: no DOS program could
// have made it, nor name it.
bool Narrow(const wchar_t* text, std::string& cp437) {
  const std::wstring_view wide = text;
  const std::u16string units(wide.begin(), wide.end());
  return Utf16ToCp437(units, cp437);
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
  entry.size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return entry;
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
  void WaitForKey() override { WaitForConsoleKey(); }
  std::string ScreenFailure() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override { return std::nullopt; }
  // A console shows UTF-16; a redirected stream goes to a file or a program.
  bool EightBitControls() override { return false; }

  Status EnterDirectory(std::string_view path) override;
  Status ReadDirectory(const NameVisitor& visit) override;
  Status LookUp(std::string_view name, DirectoryEntry& entry) override;
  ConfinementSupport ConfinementHere() override { return {false, "Windows has no such call"}; }
  // Windows's own sharing tells it on every file system, as the delete's
  // open and DeleteFile meet it.
  InUseSupport InUseCheckHere() override {
    return {true, InUseCheck::kChecked,
            "Windows's sharing, which refuses the delete of a file another program has open"};
  }
  Status ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  std::string AccountName() override;
  WriteAccess WriteAccessOf(std::string_view name) override;

  Status OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) override {
    return OpenLogFile(PathOf(name), create, file);
  }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) override {
    return OpenReadOnlyFile(PathOf(name), file);
  }

 private:
  // Takes the current directory as the run's and holds it open.
  void HoldCurrentDirectory();
  std::wstring PathOf(std::string_view name) const;
  class Claim;
  void KeepScreenError(uint32_t error) {
    if (screen_error_ == 0) screen_error_ = error;
  }

  std::vector<std::string> arguments_;
  std::wstring directory_;     // with its trailing backslash
  void* directory_handle_;     // held open for the whole run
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
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull : DosError::kDiskFull;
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
  return LocalDateTime{local.wYear, local.wMonth,  local.wDay,
                       local.wHour, local.wMinute, local.wSecond};
}

std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* command_line) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(command_line, &count);
  if (split == nullptr) return words;
  for (int i = 1; i < count; ++i) {
    words.push_back(Cp437OrQuestionMarks(split[i]));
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
  directory_handle_ =
      CreateFileW(directory_.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

WindowsPlatform::~WindowsPlatform() {
  if (directory_handle_ != INVALID_HANDLE_VALUE) CloseHandle(directory_handle_);
}

ClockReading WindowsPlatform::Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return ClockReading{{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                      now.wMilliseconds / 10};
}

// The screen is a courtesy; a closed or full standard output must not stop
// the run half way through its work. The first error is kept for
// ScreenFailure.
void WindowsPlatform::ConsoleWrite(std::string_view bytes) {
  KeepScreenError(WriteStandardText(GetStdHandle(STD_OUTPUT_HANDLE), stdout_console_, bytes));
}

void WindowsPlatform::ErrorWrite(std::string_view bytes) {
  (void)WriteStandardText(GetStdHandle(STD_ERROR_HANDLE), stderr_console_, bytes);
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
  KeepScreenError(WriteBytes(out, ColumnMoveAsText(from, to)));
}

std::string WindowsPlatform::AccountName() {
  wchar_t name[257];
  DWORD size = 257;
  if (GetUserNameW(name, &size) == 0 || size == 0) return "this account";
  return Cp437OrQuestionMarks(std::wstring_view(name, size - 1));
}

// An open that asks for the right to write (a file's data, a folder's new
// entries) and is shared with every program: it writes nothing, changes
// no time stamp, and is closed at once. A reparse point is opened as
// itself, never followed.
WriteAccess WindowsPlatform::WriteAccessOf(std::string_view name) {
  WriteAccess access;
  const std::wstring path = name.empty() ? directory_ : PathOf(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      access.words = ErrorWords(error);
    }
    return access;
  }
  access.there = true;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return access;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  HANDLE handle =
      CreateFileW(path.c_str(), folder ? FILE_ADD_FILE : FILE_WRITE_DATA | FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    access.may_write = true;
    CloseHandle(handle);
    return access;
  }
  const DWORD error = GetLastError();
  // Another program has it open, without sharing: the right is there.
  access.may_write = error == ERROR_SHARING_VIOLATION;
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
    access.words = ErrorWords(error);
  }
  return access;
}

std::wstring WindowsPlatform::PathOf(std::string_view name) const {
  return directory_ + Wide(name);
}

std::string WindowsPlatform::ScreenFailure() {
  return screen_error_ == 0 ? std::string() : ErrorWords(screen_error_);
}

Status WindowsPlatform::EnterDirectory(std::string_view path) {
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
  return Status::Ok();
}

Status WindowsPlatform::ReadDirectory(const NameVisitor& visit) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = directory_ + L"*";
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty directory has no entries but is still readable.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return Status::Ok();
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
  return Status::Ok();
}

Status WindowsPlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  WIN32_FIND_DATAW data;
  const std::wstring path = PathOf(name);
  const HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return Failed(GetLastError(), FileOperation::kLookUp);
  FindClose(search);
  std::string found;
  // Found through the 8.3 alias of a longer name: not this entry.
  if (!Narrow(data.cFileName, found) || !EqualsIgnoringCase(found, name)) {
    return Refused(DosError::kFileNotFound);
  }
  entry = EntryFromData(found, data);
  return Status::Ok();
}

// The file is held from the look to the delete by a handle opened as
// DeleteFile opens it, every sharing granted: a program that opens the file
// meanwhile without delete sharing is refused, and the delete still meets
// one that opened it with delete sharing. The entry is looked at again
// through that handle, so its time stamp is the one its age is judged by.
class WindowsPlatform::Claim final : public RemovalClaim {
 public:
  Claim(std::wstring path, HANDLE held, bool in_use)
      : path_(std::move(path)), held_(held), in_use_(in_use) {}
  ~Claim() override { Release(); }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool InUse() const override { return in_use_; }
  std::string InUseWords() const override {
    return in_use_ ? ErrorWords(ERROR_SHARING_VIOLATION) : std::string();
  }
  InUseCheck Check() const override { return InUseCheck::kChecked; }
  bool OpenedDuringRemoval() const override { return false; }

  Status Remove() override {
    if (in_use_) {
      Release();
      return Refused(DosError::kSharingViolation);
    }
    // DeleteFile removes a symbolic link itself, never its target, and
    // refuses a read-only file with error 5, as DOS does, and a file open
    // in another program with a sharing violation. The claim's handle
    // shares delete, and is closed right after, so that the name goes.
    const bool deleted = DeleteFileW(path_.c_str()) != 0;
    const DWORD error = GetLastError();
    Release();
    if (!deleted) return Failed(error, FileOperation::kRemove);
    return Status::Ok();
  }

 private:
  void Release() {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }

  std::wstring path_;
  HANDLE held_;
  bool in_use_;
};

Status WindowsPlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                        std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  if (Status status = LookUp(name, entry); !status.ok()) return status;
  std::wstring path = PathOf(name);
  bool in_use = false;
  HANDLE held = INVALID_HANDLE_VALUE;
  if (entry.kind == EntryKind::kRegular) {
    // Opened as DeleteFile opens it, every sharing granted: refused with a
    // sharing violation only by a program that holds the file open without
    // letting it be deleted. Any other refusal is the delete's to meet.
    held = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      in_use = GetLastError() == ERROR_SHARING_VIOLATION;
    } else {
      BY_HANDLE_FILE_INFORMATION information;
      if (GetFileInformationByHandle(held, &information) == 0) {
        const DWORD error = GetLastError();
        CloseHandle(held);
        return Failed(error, FileOperation::kLookUp);
      }
      WIN32_FIND_DATAW data{};
      data.dwFileAttributes = information.dwFileAttributes;
      data.ftLastWriteTime = information.ftLastWriteTime;
      data.nFileSizeHigh = information.nFileSizeHigh;
      data.nFileSizeLow = information.nFileSizeLow;
      entry = EntryFromData(entry.name, data);
      entry.links = information.nNumberOfLinks;
    }
  }
  claim = std::make_unique<Claim>(std::move(path), held, in_use);
  return Status::Ok();
}

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) {
  // Windows hands over the command line as one UTF-16 text; main's words
  // would have been through the ANSI code page already.
  return std::make_unique<WindowsPlatform>();
}

}  // namespace tidewell
