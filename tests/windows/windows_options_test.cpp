// tidewell.exe and the command line of Windows: "/N", "/K" and "/C DIR" and
// the "/x" words that are no switch, paths with backslashes and drives where the days go, -C with a
// Windows path, and --keep-going past a file with the read-only attribute.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/mail_dir.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

// A word the program cannot read as a switch or as a number of days must end the run before any
// mail file or log is touched. A path in the place of the days is refused with a hint at /C, so
// that it is neither pruned nor ignored.
TEST(WindowsCommandLine, ASwitchOrAPathWhereTheDaysGoDoesNothing) {
  MailDir there;
  static const char kAdvice[] = " is not a number of days; to prune another folder use /C DIR\r\n";
  // This table is not static because its last row is built from the path of this test's own
  // folder.
  const struct {
    std::vector<std::string> words;
    std::string error_line;
  } kCases[] = {
      {{"/x", "7"}, "tidewell: unknown option '/x'; see 'tidewell /?'\r\n"},
      {{"7", "/NK"},
       "tidewell: unknown option '/NK'; each switch has its own slash: /N/K or /N /K; see "
       "'tidewell /?'\r\n"},
      {{"/N/X"}, "tidewell: unknown option '/N/X'; see 'tidewell /?'\r\n"},
      {{"/5"}, "tidewell: unknown option '/5'; see 'tidewell /?'\r\n"},
      {{"-zz"}, "tidewell: unknown option '-zz'; see 'tidewell /?'\r\n"},
      {{"-!", "14"}, "tidewell: unknown option '-!'; see 'tidewell /?'\r\n"},
      {{"/N/M:abc"}, "tidewell: invalid argument 'abc' for '/M'; see 'tidewell /?'\r\n"},
      {{"/h", "0"}, "tidewell: invalid argument '0' for '/h'; see 'tidewell /?'\r\n"},
      {{"/C"}, "tidewell: option '/C' requires an argument; see 'tidewell /?'\r\n"},
      {{"/dry-run"}, "tidewell: unknown option '/dry-run'; see 'tidewell /?'\r\n"},
      {{"/M", "abc", "7"}, "tidewell: invalid argument 'abc' for '/M'; see 'tidewell /?'\r\n"},
      {{"D:\\BRIX\\MAIL"}, "tidewell: 'D:\\BRIX\\MAIL'" + std::string(kAdvice)},
      {{"14", "..\\MAIL"}, "tidewell: '..\\MAIL'" + std::string(kAdvice)},
      {{there.dir.path()}, "tidewell: '" + there.dir.path() + "'" + kAdvice},
  };
  // Each row runs in a MailDir of its own, so a row that did delete something could not spoil the
  // rows after it.
  for (const auto& c : kCases) MailDir().ExpectNothingDone(c.words, 2, c.error_line);
  // The last row passed this folder as a bare word, so it must be as untouched as the folder the
  // program ran in.
  there.ExpectUntouched("there");
}

// The switches as a Windows admin types them, in either case.
TEST(WindowsCommandLine, SlashSwitches) {
  {
    // One folder serves both spellings because a dry run changes nothing; had "/N" deleted
    // MAIL1.DAT, the "/n" pass would miss it.
    MailDir here;
    for (const char* dry_run : {"/N", "/n"}) {
      const RunResult run = here.dir.Run({dry_run, "7"});
      EXPECT_EQ(run.status, 0) << dry_run;
      EXPECT_EQ(run.err, "") << dry_run;
      EXPECT_NE(run.out.find("Would delete MAIL1.DAT, 100 days old\r\n"), std::string::npos)
          << run.out;
      here.ExpectUntouched(dry_run);
    }
  }
  for (const char* keep_going : {"/K", "/k"}) {
    ScratchDir dir;
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT"}) dir.WriteDatedDaysAgo(name, 100);
    // The attribute is set only after the file has been written and dated, as Windows refuses to
    // open a read-only file for writing.
    ASSERT_NE(SetFileAttributesA(dir.At("MAIL1.DAT").c_str(), FILE_ATTRIBUTE_READONLY), 0);
    // Kept on purpose by its mark: quiet, and a clean night.
    const RunResult run = dir.Run({keep_going});
    EXPECT_EQ(run.status, 0) << keep_going;
    EXPECT_EQ(run.err, "") << keep_going;
    EXPECT_NE(dir.Read("TideWell.Log").find(expected::kLeftLabel + "MAIL1.DAT"), std::string::npos)
        << keep_going;
    // MAIL2.DAT must be gone: that shows the run went on past the file it kept.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL1.DAT", "TideWell.Log"})) << keep_going;
  }
  for (const char* directory : {"/C", "/c"}) {
    MailDir here;
    MailDir there;
    const RunResult run = here.dir.Run({directory, there.dir.path(), "14"});
    EXPECT_EQ(run.status, 0) << directory;
    EXPECT_EQ(run.err, "") << directory;
    // The folder the program starts in gets neither a deletion nor a log line; both belong to the
    // folder named after the switch.
    here.ExpectUntouched(directory);
    EXPECT_EQ(there.dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}))
        << directory;
  }
}

// The help in every form a Windows hand types it, the same bytes as
// --help; "/?" as typed reaches the program, which reads it as the help.
TEST(WindowsCommandLine, TheHelpInEveryForm) {
  MailDir here;
  const RunResult reference = here.dir.Run({"--help"});
  ASSERT_EQ(reference.status, 0);
  // The reference is checked first, since the comparisons below would also pass if every form
  // printed the same wrong text. Searching backwards from position 0 can match only at the start,
  // so this rfind means "begins with".
  ASSERT_EQ(reference.out.rfind("Usage: tidewell [OPTION]... [DAYS]\r\n", 0), 0u);
  // The rows with "14" and "7" show that the help wins over a number of days on either side of it,
  // and "/N/?" that it is also found inside a joined word.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"/?"}, {"-?"}, {"/HELP"}, {"/help"}, {"/Help", "14"}, {"/N/?"}, {"7", "-?"}}) {
    const std::string what = ::testing::PrintToString(words);
    const RunResult run = here.dir.Run(words);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.out, reference.out) << what;
    EXPECT_EQ(run.err, "") << what;
  }
  // All the runs shared this folder, so one look at the end covers them all.
  here.ExpectUntouched("the help");
}

// Switches joined each with its slash, as robocopy takes them; the cap's
// refusal names the cap as it was typed.
TEST(WindowsCommandLine, JoinedSwitchesAndTheCapAsTyped) {
  {
    MailDir here;
    const RunResult run = here.dir.Run({"/N/K/V", "7"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Would delete MAIL1.DAT, 100 days old\r\n"), std::string::npos)
        << run.out;
    here.ExpectUntouched("/N/K/V");
  }
  {
    MailDir here;
    const RunResult run = here.dir.Run({"/k/v", "14"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected screen of a plain run depends on nothing but the count of files, so a file name
    // here shows that the "/v" in the joined word took effect.
    EXPECT_NE(run.out.find("MAIL1.DAT"), std::string::npos) << run.out;
    here.ExpectPruned("/k/v", "14 (from commandline)");
  }
  // Three files are past the default 30 days in each row. A percentage is rounded up to whole
  // files: 25% of 3 is 0.75, which allows 1, and the message adds that number in brackets. A plain
  // count is repeated only as typed. The "/K" row shows that keeping going does not lift the cap.
  static const struct {
    std::vector<std::string> words;
    const char* cap;
  } kCaps[] = {
      {{"/M", "25%"}, "/M 25% allows (1)"},
      {{"/K/m:1"}, "/m:1 allows"},
      {{"--max-delete=1"}, "--max-delete=1 allows"},
  };
  for (const auto& c : kCaps) {
    ScratchDir dir;
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) {
      dir.WriteDatedDaysAgo(name, 100);
    }
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = dir.Run(c.words);
    EXPECT_EQ(run.status, 25) << what;  // held by the cap
    EXPECT_EQ(run.err, "tidewell: 3 of 3 mail files would be deleted, more than " +
                           std::string(c.cap) + "; nothing deleted\r\n")
        << what;
    // The cap is all or nothing: one deletion would have been allowed, yet not even the first file
    // goes.
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << what;
  }
}

TEST(WindowsCommandLine, DirectoryOption) {
  static const struct {
    std::vector<std::string> words;  // "@" stands for the other directory
    // Tells which folder the run should prune: SUB below the starting folder if true, the separate
    // folder if false.
    bool relative;
  } kCases[] = {
      {{"-C", "@", "14"}, false},
      {{"--directory=@", "14"}, false},
      {{"-C", "SUB", "14"}, true},
      {{"-C", ".\\SUB", "14"}, true},
  };
  for (const auto& c : kCases) {
    MailDir here;
    MailDir there;
    ASSERT_NE(CreateDirectoryA(here.dir.At("SUB").c_str(), nullptr), 0);
    here.dir.WriteDatedDaysAgo("SUB/MAIL1.DAT", 100);
    // The table is static while the folders are new for each row, so the real path can only be put
    // in here.
    const std::vector<std::string> words = WithPath(c.words, there.dir.path());
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(words);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    here.ExpectUntouched(what);
    if (c.relative) {
      EXPECT_FALSE(here.dir.Exists("SUB/MAIL1.DAT")) << what;
      // SUB had no log, so the new one holds this run's block alone, with 1 deleted of 1 found.
      EXPECT_EQ(MaskClock(here.dir.Read("SUB/TideWell.Log")),
                Block("14 (from commandline)", Killed("MAIL1.DAT", 100), 1, 1))
          << what;
      there.ExpectUntouched(what);
    } else {
      EXPECT_EQ(there.dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"})) << what;
      // This folder already had a log and a second, younger mail file: the block is appended after
      // the old line and counts 1 deleted of 2 found.
      EXPECT_EQ(MaskClock(there.dir.Read("TideWell.Log")),
                "earlier\r\n" + Block("14 (from commandline)", Killed("MAIL1.DAT", 100), 1, 2))
          << what;
    }
  }
}

// The cause is in the system's own words, which differ between Windows and
// Wine; what comes before it does not.
TEST(WindowsCommandLine, ADirectoryThatCannotBeEnteredLeavesEverythingAlone) {
  // One name does not exist and the other is a file, two different reasons why a folder cannot be
  // entered.
  for (const char* directory : {"MISSING", "MAIL1.DAT"}) {
    MailDir here;
    const RunResult run = here.dir.Run({"-C", directory});
    EXPECT_EQ(run.status, 1) << directory;
    EXPECT_EQ(run.out, "") << directory;
    EXPECT_EQ(run.err.rfind("tidewell: " + std::string(directory) + ": cannot enter (", 0), 0u)
        << run.err;
    here.ExpectUntouched(directory);
  }
}

// The system's words for a missing folder are those of a path not found,
// never of a file.
std::string SystemWords(DWORD error) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it has to be released with LocalFree. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, as no arguments are passed for them.
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = text != nullptr ? text : "";
  LocalFree(text);
  // System messages end in a full stop and a line break, which the program's own line does not
  // show inside its brackets.
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

TEST(WindowsCommandLine, AMissingDirectoryIsAPathNotFound) {
  const std::string path_not_found = SystemWords(ERROR_PATH_NOT_FOUND);
  // If both texts were the same, or both empty, the comparisons below could not tell one error
  // from the other.
  ASSERT_NE(path_not_found, SystemWords(ERROR_FILE_NOT_FOUND));
  MailDir here;
  const std::string inside = here.dir.At("NOPE");
  // Windows often reports a missing last part of a path as a file not found and a missing parent
  // as a path not found. The bare name, the name below a missing parent and the full path must all
  // give the second wording.
  for (const std::string& directory : {std::string("NOPE"), std::string("NOPE\\SUB"), inside}) {
    const RunResult run = here.dir.Run({"-C", directory});
    EXPECT_EQ(run.status, 1) << directory;
    EXPECT_EQ(run.err, "tidewell: " + directory + ": cannot enter (" + path_not_found + ")\r\n")
        << directory;
    here.ExpectUntouched(directory);
  }
}

// The read-only file is the middle one, so the deletion of MAIL3.DAT proves that the run
// continued. Without -k such a file ends the run with status 1; with it the status is 0, unlike a
// file in use, which gives 1 even with -k.
TEST(WindowsCommandLine, KeepGoingPastAReadOnlyFile) {
  ScratchDir dir;
  for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) dir.WriteDatedDaysAgo(name, 100);
  ASSERT_NE(SetFileAttributesA(dir.At("MAIL2.DAT").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const RunResult run = dir.Run({"-k"});
  // Kept on purpose by its mark: its line in the log, standard error quiet.
  EXPECT_EQ(run.status, 0);
  // The screen counts the files found, so the kept one is included: 3 here, against 2 deleted in
  // the log block.
  EXPECT_EQ(run.out, Screen(3));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)",
                  Killed("MAIL1.DAT", 100) + Left("MAIL2.DAT", 100, "kept: read-only") +
                      Killed("MAIL3.DAT", 100),
                  2, 3));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}));
}

}  // namespace
}  // namespace tidewell::testing
