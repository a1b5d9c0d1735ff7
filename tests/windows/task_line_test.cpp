// The Task Scheduler line of the Windows manual, put through cmd.exe as an
// admin types it: what schtasks receives as the task's command, and that
// command run as the Task Scheduler runs it (a program started without a
// console, in another folder), with the manual's paths moved into a scratch
// folder, "Program Files" blank and all. The task runs tidewell-night.cmd,
// the batch file beside tidewell.exe, which dates each night's report in
// the errors file and keeps that file small.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "windows/windows_process.h"

namespace tidewell::testing {
namespace {

// The kit's line, as README.txt and tidewell.txt have it, and the command
// the task then runs; tests/package/check_zip.sh finds the line in both.
constexpr const char* kNightTyped =
    R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "\"C:\Program Files\Tidewell\tidewell-night.cmd\" D:\BRIX\MAIL D:\BRIX\tidewell-errors.txt /K /M 25% 14")";
constexpr const char* kNightTask =
    R"("C:\Program Files\Tidewell\tidewell-night.cmd" D:\BRIX\MAIL D:\BRIX\tidewell-errors.txt /K /M 25% 14)";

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
      {"tidewell-night.cmd, as the manual has it", kNightTyped, kNightTask},
      // A blank in a name: \" around it, as around the batch file's.
      {"tidewell-night.cmd with a blank in the folder",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "\"C:\Program Files\Tidewell\tidewell-night.cmd\" \"D:\Brix Mail\" D:\BRIX\tidewell-errors.txt /K /M 25% 14")",
       R"("C:\Program Files\Tidewell\tidewell-night.cmd" "D:\Brix Mail" D:\BRIX\tidewell-errors.txt /K /M 25% 14)"},
      // The forms that run tidewell.exe itself, through cmd /c for the
      // redirections.
      {"with -C",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"\"C:\Program Files\Tidewell\tidewell.exe\" -C D:\BRIX\MAIL 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" -C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
      {"with /K /C",
       R"(schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "cmd /c \"\"C:\Program Files\Tidewell\tidewell.exe\" /K /C D:\BRIX\MAIL 14 ^>nul 2^>^>D:\BRIX\tidewell-errors.txt\"")",
       R"(cmd /c ""C:\Program Files\Tidewell\tidewell.exe" /K /C D:\BRIX\MAIL 14 >nul 2>>D:\BRIX\tidewell-errors.txt")"},
      // The lone "%" stays as it is, at the prompt and in the task.
      {"with /K /M 25% /C",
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

// The errors file's text with the date and time of each header, which the
// system's clock and words give, written <when>: what stands between
// "=== " and " FOLDER" on a line that begins so, when it holds a digit. A
// header without them is left as it is, and the comparison fails on it.
std::string WithoutWhen(const std::string& text, const std::string& folder) {
  std::string out;
  for (size_t line = 0; line < text.size();) {
    const size_t next = std::min(text.find('\n', line), text.size() - 1) + 1;
    std::string each = text.substr(line, next - line);
    const size_t where = each.rfind(" " + folder);
    if (each.rfind("=== ", 0) == 0 && where != std::string::npos && where > 4) {
      const std::string when = each.substr(4, where - 4);
      if (std::any_of(when.begin(), when.end(),
                      [](unsigned char c) { return std::isdigit(c) != 0; })) {
        each.replace(4, when.size(), "<when>");
      }
    }
    out += each;
    line = next;
  }
  return out;
}

TEST(WindowsTaskLine, TheNightFileDatesEachReportAndKeepsTheErrorsFileSmall) {
  ScratchDir dir;
  const std::string programs = Backslashed(dir.At("Program Files"));
  ASSERT_NE(CreateDirectoryA(programs.c_str(), nullptr), 0);
  ASSERT_NE(CreateDirectoryA((programs + "\\Tidewell").c_str(), nullptr), 0);
  const std::string beside = ProgramBesideTests();
  const std::string night = beside.substr(0, beside.find_last_of('\\') + 1) + "tidewell-night.cmd";
  ASSERT_NE(CopyFileA(beside.c_str(), (programs + "\\Tidewell\\tidewell.exe").c_str(), TRUE), 0);
  ASSERT_NE(CopyFileA(night.c_str(), (programs + "\\Tidewell\\tidewell-night.cmd").c_str(), TRUE),
            0);
  // Blanks in the folder's name and the errors file's, and a & that only
  // delayed expansion leaves as it is in the header.
  const std::string mail = Backslashed(dir.At("Brix & Mail"));
  ASSERT_NE(CreateDirectoryA(mail.c_str(), nullptr), 0);
  dir.WriteDatedDaysAgo("Brix & Mail/MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("Brix & Mail/MAIL2.DAT", 3);

  // The manual's task, with its paths in the scratch folder.
  std::string task_with_folder = kNightTask;
  ReplaceAll(task_with_folder, R"(C:\Program Files)", programs);
  ReplaceAll(task_with_folder, R"(D:\BRIX\MAIL)", "\"" + mail + "\"");
  ReplaceAll(task_with_folder, R"(D:\BRIX\tidewell-errors.txt)",
             "\"" + Backslashed(dir.At("tidewell errors.txt")) + "\"");
  // cmd.exe reads a batch file's parameter once, and 25% reaches tidewell as
  // it is; Wine's cmd reads the value of %3 again for percent signs, where a
  // lone one is dropped and %% is one. Under Wine the task writes it so.
  ReplaceAll(task_with_folder, "25%", "25%%");
  char system[MAX_PATH];
  const std::string elsewhere(system, GetSystemDirectoryA(system, MAX_PATH));

  // What the folders hold after a night, for a failure's message: the
  // errors file's end only, when it is large.
  const auto seen = [&dir] {
    std::string errors = ReadWholeFile(dir.At("tidewell errors.txt"));
    if (errors.size() > 2000) {
      errors = "(" + std::to_string(errors.size()) + " bytes, ending)\n" +
               errors.substr(errors.size() - 500);
    }
    return "folder:" + NamesIn(dir.path()) + "\nmail:" + NamesIn(dir.At("Brix & Mail")) +
           "\nlog:\n" + ReadWholeFile(dir.At("Brix & Mail/TideWell.Log")) + "\nerrors:\n" + errors;
  };
  const auto header = [](const std::string& folder, int status) {
    return "=== <when> " + folder + " (exit " + std::to_string(status) + ") ===\r\n";
  };
  const auto night_of = [&](const std::string& task, int status, const std::string& what) {
    const ProcessResult run = RunAsTask(task, elsewhere, dir);
    EXPECT_EQ(run.status, status) << what << "\n" << seen();
    EXPECT_EQ(run.out, "") << what;
    // Its standard error's file goes once it has been read.
    EXPECT_FALSE(dir.Exists("tidewell errors.txt.tmp")) << what << "\n" << seen();
  };

  // A quiet night adds nothing: no errors file at all.
  night_of(task_with_folder, 0, "a quiet night");
  EXPECT_FALSE(dir.Exists("Brix & Mail/MAIL1.DAT")) << seen();
  EXPECT_FALSE(dir.Exists("tidewell errors.txt")) << seen();

  // A night that leaves a file: its line after a header that says when and
  // where, and the status tidewell's, night after night.
  ASSERT_NE(CreateDirectoryA((mail + "\\MAIL9.DAT").c_str(), nullptr), 0);
  dir.SetTime("Brix & Mail/MAIL9.DAT", NoonDaysAgo(100));
  const std::string left = "tidewell: MAIL9.DAT: is a folder, not removed (File not found)\r\n";
  std::string errors;
  for (const char* what : {"a night that leaves a file", "the next such night"}) {
    night_of(task_with_folder, 1, what);
    errors += header(mail, 1) + left;
    EXPECT_EQ(WithoutWhen(dir.Read("tidewell errors.txt"), mail), errors) << what;
  }

  // The folder written with a trailing backslash, as a drive's root is
  // (D:\): tidewell gets it as a folder, not as an escaped quote.
  std::string task_with_backslash = task_with_folder;
  ReplaceAll(task_with_backslash, mail + "\"", mail + "\\\"");
  night_of(task_with_backslash, 1, "a trailing backslash");
  errors += header(mail + "\\", 1) + left;
  EXPECT_EQ(WithoutWhen(dir.Read("tidewell errors.txt"), mail), errors);

  // A night held by the cap: its status, 25, passed on.
  ASSERT_NE(RemoveDirectoryA((mail + "\\MAIL9.DAT").c_str()), 0);
  for (const char* name : {"MAIL3.DAT", "MAIL4.DAT", "MAIL5.DAT"}) {
    dir.WriteDatedDaysAgo("Brix & Mail/" + std::string(name), 100);
  }
  const std::string held =
      "tidewell: 3 of 4 mail files would be deleted, more than /M 25% allows (1); nothing "
      "deleted\r\n";
  night_of(task_with_folder, 25, "a night held by the cap");
  errors += header(mail, 25) + held;
  EXPECT_EQ(WithoutWhen(dir.Read("tidewell errors.txt"), mail), errors);

  // At 1 MB the errors file is renamed .old, in place of the one before,
  // and the night's report starts a new one; a byte short of it, it grows.
  static const struct {
    size_t size;
    bool renamed;
  } kSizes[] = {{1048576, true}, {1048575, false}};
  for (const auto& c : kSizes) {
    const std::string what = "an errors file of " + std::to_string(c.size) + " bytes";
    const std::string full(c.size, 'x');
    dir.Write("tidewell errors.txt", full);
    dir.Write("tidewell errors.old.txt", "the one before\r\n");
    night_of(task_with_folder, 25, what);
    const std::string report = header(mail, 25) + held;
    // The large files compared without printing them.
    const std::string now = dir.Read("tidewell errors.txt");
    const std::string old = dir.Read("tidewell errors.old.txt");
    if (c.renamed) {
      EXPECT_TRUE(old == full) << what << ": .old has " << old.size() << " bytes";
      EXPECT_EQ(WithoutWhen(now, mail), report) << what;
    } else {
      EXPECT_EQ(old, "the one before\r\n") << what;
      ASSERT_GE(now.size(), full.size()) << what;
      EXPECT_TRUE(now.compare(0, full.size(), full) == 0)
          << what << ": the file before is not kept";
      EXPECT_EQ(WithoutWhen(now.substr(full.size()), mail), report) << what;
    }
  }

  // Without its three words it says how it is used, and runs nothing.
  std::string bare = task_with_folder;
  bare.erase(bare.find(" \"" + mail));
  const ProcessResult usage = RunAsTask(bare, elsewhere, dir);
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "usage: tidewell-night.cmd FOLDER ERRORS [SWITCHES] DAYS\r\n");
}

}  // namespace
}  // namespace tidewell::testing
