// tidewell.exe and the command line of Windows: "/x" switches other than
// "/?", paths with backslashes and drives where the days go, -C with a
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

TEST(WindowsCommandLine, ASwitchOrAPathWhereTheDaysGoDoesNothing) {
  MailDir there;
  static const char kAdvice[] = " is not a number of days; to prune another directory use -C DIR\r\n";
  const struct {
    std::vector<std::string> words;
    std::string error_line;
  } kCases[] = {
      {{"/n", "7"}, "tidewell: unknown option '/n'; see 'tidewell --help'\r\n"},
      {{"7", "/N"}, "tidewell: unknown option '/N'; see 'tidewell --help'\r\n"},
      {{"/dry-run"}, "tidewell: unknown option '/dry-run'; see 'tidewell --help'\r\n"},
      {{"D:\\BRIX\\MAIL"}, "tidewell: 'D:\\BRIX\\MAIL'" + std::string(kAdvice)},
      {{"14", "..\\MAIL"}, "tidewell: '..\\MAIL'" + std::string(kAdvice)},
      {{there.dir.path()}, "tidewell: '" + there.dir.path() + "'" + kAdvice},
  };
  for (const auto& c : kCases) MailDir().ExpectNothingDone(c.words, 2, c.error_line);
  there.ExpectUntouched("there");
}

TEST(WindowsCommandLine, DirectoryOption) {
  static const struct {
    std::vector<std::string> words;  // "@" stands for the other directory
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
    const std::vector<std::string> words = WithPath(c.words, there.dir.path());
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(words);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    here.ExpectUntouched(what);
    if (c.relative) {
      EXPECT_FALSE(here.dir.Exists("SUB/MAIL1.DAT")) << what;
      EXPECT_EQ(MaskClock(here.dir.Read("SUB/TideWell.Log")),
                Block("14 (from commandline)", Killed("MAIL1.DAT", 100),
                      "+ Total 1/1 deleted this run"))
          << what;
      there.ExpectUntouched(what);
    } else {
      EXPECT_EQ(there.dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}))
          << what;
      EXPECT_EQ(MaskClock(there.dir.Read("TideWell.Log")),
                "earlier\r\n" + Block("14 (from commandline)", Killed("MAIL1.DAT", 100),
                                      "+ Total 1/2 deleted this run"))
          << what;
    }
  }
}

// The cause is in the system's own words, which differ between Windows and
// Wine; what comes before it does not.
TEST(WindowsCommandLine, ADirectoryThatCannotBeEnteredLeavesEverythingAlone) {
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

TEST(WindowsCommandLine, KeepGoingPastAReadOnlyFile) {
  ScratchDir dir;
  for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) dir.WriteDatedDaysAgo(name, 100);
  ASSERT_NE(SetFileAttributesA(dir.At("MAIL2.DAT").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const RunResult run = dir.Run({"-k"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Screen(3));
  EXPECT_EQ(run.err, "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\r\n");
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)", Killed("MAIL1.DAT", 100) + Killed("MAIL3.DAT", 100),
                  "+ Total 2/3 deleted this run"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}));
}

}  // namespace
}  // namespace tidewell::testing
