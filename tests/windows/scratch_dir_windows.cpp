// The scratch directory and the runs of the real tidewell.exe on Windows:
// a fresh directory under the temporary folder, files dated with
// SetFileTime, and the program started with CreateProcess, its standard
// output and error in files.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "e2e/scratch_dir.h"
#include "windows/windows_process.h"

namespace tidewell::testing {
namespace {

// Leaves a plain word as it is and puts quotes around one that is empty or holds a blank, a tab or
// a quote. Without them an empty word would vanish from the command line, and `a b` would arrive
// as two arguments.
std::string Quoted(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Opens a file whose handle a child process may inherit, which its standard streams need. The
// caller checks for INVALID_HANDLE_VALUE and closes the handle.
HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ScratchDir::ScratchDir() {
  char temporary[MAX_PATH];
  GetTempPathA(MAX_PATH, temporary);
  // The counter is shared by all ScratchDir objects of the process, and the process id keeps
  // parallel test programs apart. A name left over from an earlier run is passed over by trying
  // the next number.
  static int made = 0;
  for (;;) {
    path_ = std::string(temporary) + "tidewell-test-" + std::to_string(GetCurrentProcessId()) +
            "-" + std::to_string(++made);
    if (CreateDirectoryA(path_.c_str(), nullptr) != 0) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectory");
  }
}

ScratchDir::~ScratchDir() {
  // Attributes that a test set would keep the entries from going.
  std::error_code ignored;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // With the error code given, a failed removal is not thrown out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::SetTime(const std::string& name, time_t when) const {
  // Backup semantics are needed to open a directory, and the reparse point flag dates a link
  // itself and not its target.
  const HANDLE entry =
      CreateFileA(At(name).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) throw std::runtime_error("SetTime " + name);
  // FILETIME counts 100-nanosecond ticks from 1601.
  const uint64_t ticks = (static_cast<uint64_t>(when) + 11644473600ull) * 10000000ull;
  // FILETIME holds the 64-bit count as two halves, the low one first.
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  // The null leaves the creation time alone; last access and last write both get the new time.
  const BOOL set = SetFileTime(entry, nullptr, &time, &time);
  CloseHandle(entry);
  if (set == 0) throw std::runtime_error("SetFileTime " + name);
}

bool ScratchDir::Exists(const std::string& name) const {
  return GetFileAttributesA(At(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &data) != 0);
  FindClose(search);
  // The search promises no order, so sorting makes the list comparable. The order is by bytes,
  // with capitals before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramBesideTests() {
  char own[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string path(own, length);
  // Keeps the folder with its last separator: `C:\t\tests.exe` gives `C:\t\tidewell.exe`. With no
  // separator, npos + 1 wraps to 0 and the bare name is left.
  return path.substr(0, path.find_last_of("\\/") + 1) + "tidewell.exe";
}

// Runs one command to its end or to the timeout and returns its status and output. An empty
// `err_path` sends both streams through one handle into `out_path`, and `result.err` is then not
// filled.
ProcessResult RunCommandLine(std::string command_line, const std::string& folder,
                             const std::string& out_path, const std::string& err_path,
                             unsigned long timeout_ms, bool without_console) {
  const HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = err_path.empty() ? out : Inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("output files");
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProcessResult result;
  // The command line is passed as a writable buffer, which is why the parameter is a copy. TRUE
  // lets the child inherit the three handles.
  if (CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                     without_console ? CREATE_NO_WINDOW : 0, nullptr, folder.c_str(), &startup,
                     &process) != 0) {
    if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 255);
      // Termination is not immediate, so this waits until the process has ended before its files
      // are read. The status keeps its initial value, as it does when the process cannot be
      // started.
      WaitForSingleObject(process.hProcess, INFINITE);
    } else {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result.status = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // These handles do not share deletion, so they must be closed before DeleteFileA can remove the
  // files.
  CloseHandle(in);
  CloseHandle(out);
  if (!err_path.empty()) CloseHandle(err);
  result.out = ReadWholeFile(out_path);
  DeleteFileA(out_path.c_str());
  if (!err_path.empty()) {
    result.err = ReadWholeFile(err_path);
    DeleteFileA(err_path.c_str());
  }
  return result;
}

RunResult ScratchDir::Run(const RunOptions& options) const {
  std::string command = Quoted(ProgramBesideTests());
  for (const std::string& word : options.arguments) command += " " + Quoted(word);
  // The output files lie beside the scratch folder, not in it, so Names() does not list them. The
  // program gets 30 seconds.
  const ProcessResult run = RunCommandLine(command, path_, path_ + ".out", path_ + ".err", 30000);
  RunResult result;
  result.status = run.status;
  result.out = run.out;
  result.err = run.err;
  return result;
}

}  // namespace tidewell::testing
