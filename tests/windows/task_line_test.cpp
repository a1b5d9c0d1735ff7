// The Task Scheduler line of the Windows manual, put through cmd.exe as an
// admin types it: what schtasks receives as the task's command, and that
// command run as the Task Scheduler runs it (a program started without a
// console, in another folder), with the manual's paths moved into a scratch
// folder, "Program Files" blank and all.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "windows/windows_process.h"

namespace tidewell::testing {
namespace {

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The names in a folder, each after a blank.
std::string NamesIn(const std::string& folder) {
  std::string names;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return " (cannot be read)";
  do {
    names += " " + std::string(data.cFileName);
  } while (FindNextFileA(search, &data) != 0);
  FindClose(search);
  return names;
}

// A command line run as the Task Scheduler runs one: no console of its
// own, standard output and error together in one file of `folder_for_out`.
// Each run has a file of its own: the console that Wine makes for a
// windowless cmd inherits the file and keeps it open a moment after cmd
// has ended, so that it cannot be removed at once.
ProcessResult RunAsTask(const std::string& command, const std::string& folder,
                        const ScratchDir& folder_for_out) {
  static int runs = 0;
  const std::string out = Backslashed(folder_for_out.At("task-out-" + std::to_string(++runs)));
  return RunCommandLine(command, folder, out, {}, 60000, /*without_console=*/true);
}

// The words schtasks gets from the typed line: cmd.exe's reading of the
// line (carets, quotes), which echo shows, then the C runtime's splitting.
std::string TaskCommandOf(const std::string& typed, const ScratchDir& dir) {
  const std::string program = "schtasks ";
  EXPECT_EQ(typed.rfind(program, 0), 0u);
  const ProcessResult echoed =
      RunAsTask("cmd /c echo " + typed.substr(program.size()), Backslashed(dir.path()), dir);
  EXPECT_EQ(echoed.status, 0);
  std::string line = echoed.out;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::wstring wide(line.begin(), line.end());
  int count = 0;
  wchar_t** words = CommandLineToArgvW((L"schtasks " + wide).c_str(), &count);
  std::string task;
  for (int i = 0; i + 1 < count; ++i) {
    if (std::wstring(words[i]) == L"/tr") {
      const std::wstring value = words[i + 1];
      task.assign(value.begin(), value.end());
    }
  }
  LocalFree(words);
  return task;
}

TEST(WindowsTaskLine, TheQuotingSurvivesThePromptAndSchtasks) {
  static const struct {
    const char* what;
    const char* typed;         // as the manual has it, at a cmd.exe prompt
    const char* task_command;  // what the task then runs
  } kCases[] = {
      {"with -C",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"\"C:\Program Files\Tidewell\tidewell.exe\" -C D:\BRIX\MAIL 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" -C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
      {"with /K /C",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"\"C:\Program Files\Tidewell\tidewell.exe\" /K /C D:\BRIX\MAIL 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" /K /C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
      // The lone "%" stays as it is, at the prompt and in the task.
      {"with /K /M 25% /C, as the manual has it",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"\"C:\Program Files\Tidewell\tidewell.exe\" /K /M 25% /C D:\BRIX\MAIL 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" /K /M 25% /C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
      {"with cd /d",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"cd /d D:\BRIX\MAIL ^&^& \"C:\Program Files\Tidewell\tidewell.exe\" 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c "cd /d D:\BRIX\MAIL && "C:\Program Files\Tidewell\tidewell.exe" 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
  };
  ScratchDir dir;
  for (const auto& c : kCases) {
    EXPECT_EQ(TaskCommandOf(c.typed, dir), c.task_command) << c.what;
  }
}

TEST(WindowsTaskLine, TheTaskRunsInTheMailFolderAndKeepsItsErrors) {
  ScratchDir dir;
  const std::string programs = Backslashed(dir.At("Program Files"));
  ASSERT_NE(CreateDirectoryA(programs.c_str(), nullptr), 0);
  ASSERT_NE(CreateDirectoryA((programs + "\\Tidewell").c_str(), nullptr), 0);
  const std::string copy = programs + "\\Tidewell\\tidewell.exe";
  ASSERT_NE(CopyFileA(ProgramBesideTests().c_str(), copy.c_str(), TRUE), 0);
  ASSERT_NE(CreateDirectoryA(dir.At("MAIL").c_str(), nullptr), 0);
  dir.WriteDatedDaysAgo("MAIL/MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL/MAIL2.DAT", 3);

  // The manual's command, as the task runs it: /C names the mail folder,
  // /K goes on past a file that cannot go, and /M 25% lets the one old
  // file of two go.
  std::string task =
      R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" /K /M 25% /C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")";
  ReplaceAll(task, R"(C:\Program Files)", programs);
  ReplaceAll(task, R"(D:\BRIX\MAIL)", Backslashed(dir.At("MAIL")));
  ReplaceAll(task, R"(D:\BRIX\tidewell-errors.txt)", Backslashed(dir.At("errors.txt")));
  // The Task Scheduler starts a task in the system folder.
  char system[MAX_PATH];
  const std::string elsewhere(system, GetSystemDirectoryA(system, MAX_PATH));

  // What the folder holds after a run, for a failure's message.
  const auto seen = [&dir] {
    return "folder:" + NamesIn(dir.path()) + "\nMAIL:" + NamesIn(dir.At("MAIL")) + "\nlog:\n" +
           ReadWholeFile(dir.At("MAIL/TideWell.Log")) + "\nerrors:\n" +
           ReadWholeFile(dir.At("errors.txt"));
  };

  const ProcessResult normal = RunAsTask(task, elsewhere, dir);
  EXPECT_EQ(normal.status, 0) << seen();
  EXPECT_EQ(normal.out, "");
  EXPECT_FALSE(dir.Exists("MAIL/MAIL1.DAT")) << seen();
  EXPECT_TRUE(dir.Exists("MAIL/MAIL2.DAT")) << seen();
  EXPECT_NE(dir.Read("MAIL/TideWell.Log").find(Killed("MAIL1.DAT", 100)), std::string::npos)
      << seen();
  EXPECT_EQ(dir.Read("errors.txt"), "");

  // A run that leaves a file: no key wait, its line appended to the errors
  // file at each run, its status the task's.
  ASSERT_NE(CreateDirectoryA(dir.At("MAIL/MAIL9.DAT").c_str(), nullptr), 0);
  dir.SetTime("MAIL/MAIL9.DAT", NoonDaysAgo(100));
  const std::string line = "tidewell: MAIL9.DAT: is a folder, not removed (File not found)\r\n";
  for (const std::string& errors : {line, line + line}) {
    const ProcessResult stopping = RunAsTask(task, elsewhere, dir);
    EXPECT_EQ(stopping.status, 1) << seen();
    EXPECT_EQ(stopping.out, "");
    EXPECT_EQ(dir.Read("errors.txt"), errors) << seen();
  }
}

}  // namespace
}  // namespace tidewell::testing
