/*
 * Runs the whole program in memory: each case sets up a fresh FakePlatform (files, arguments,
 * faults), passes it to RunDriver, then compares what the run left there. The exit status, the
 * screen, standard error, the log and the fake's counters are separate channels, and a case checks
 * those its rule touches. Setup has to be complete before RunDriver is called, since that one call
 * does everything from reading the arguments to closing the log. Across the cases, 0 is a run that
 * finished, 1 one that stopped or has something to report, and 2 an unknown option. Ages follow
 * from the fake clock, so the expected day counts are fixed numbers.
 */
#include <gtest/gtest.h>

#include "expected_log.h"
#include "expected_texts.h"

#include "driver/run_driver.h"
#include "fake_platform.h"
#include "version.h"

namespace tidewell {
namespace {

const std::string& kBanner = expected::kBanner;

// With no mail file the run still writes a full log block with both counts at 0; it does not skip
// the log for want of work.
TEST(RunDriver, AnEmptyDirectoryGivesTheSixScreenLines) {
  FakePlatform platform;
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.console, kBanner + "Analyzing Mail Files : 0 \r\nFinis\r\n");
  EXPECT_EQ(platform.Content("TideWell.Log"), expected::FakeBlock("30 (default)", "", 0, 0));
  EXPECT_EQ(platform.open_handles, 0);
}

// The text beside the number tells which path was taken. 0, -7 and abc give no number above zero,
// so the default of 30 stands. 0.4 and 0.5 are above zero, so they count as given, and only then
// round to 0. Halves go to the even neighbour: 1.5 and 2.5 both give 2, while 3.5 gives 4.
// Trailing words are dropped, and &h1e is read as hexadecimal, 16 + 14 = 30.
TEST(RunDriver, RetentionFromTheCommandTail) {
  static const struct {
    const char* tail;
    const char* line;
  } kCases[] = {
      {"", "30 (default)"},
      {"0", "30 (default)"},
      {"-7", "30 (default)"},
      {"abc", "30 (default)"},
      {"14", "14 (from commandline)"},
      {"45", "45 (from commandline)"},
      {"45 days", "45 (from commandline)"},
      {"1.5", "2 (from commandline)"},
      {"2.5", "2 (from commandline)"},
      {"3.5", "4 (from commandline)"},
      {"0.4", "0 (from commandline)"},
      {"0.5", "0 (from commandline)"},
      {"&h1e", "30 (from commandline)"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    // The empty tail is passed as one empty argument, which is not the same as no argument at all.
    platform.arguments = {c.tail};
    EXPECT_EQ(RunDriver(platform), 0) << c.tail;
    EXPECT_EQ(platform.Content("TideWell.Log"), expected::FakeBlock(c.line, "", 0, 0)) << c.tail;
  }
}

// Past what a 16-bit count holds, one run still lists, counts and prunes
// every mail file, and the screen and the log give the true numbers.
TEST(RunDriver, EveryMailFileOfTheDirectoryInOneRun) {
  FakePlatform platform;
  // Short names only: MAIL and four more letters or digits.
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Three more than the largest signed 16-bit number, so a count kept in 16 bits could not come
  // out right.
  constexpr int kFiles = 32767 + 3;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "MAIL";
    // Writes i in base 36 with the lowest digit first, so i = 1 gives MAIL1000 and not MAIL0001.
    // For i = 32768 the digits are 8, 10 (A), 25 (P) and 0, hence MAIL8AP0. Four digits allow
    // 1,679,616 names, so none repeats.
    for (int n = i, place = 0; place < 4; ++place, n /= 36) name += kDigits[n % 36];
    // Every other one old enough: all of them go, the last in byte order too.
    platform.AddFile(name + ".DAT", 2026, i % 2 == 0 ? 10 : 12, 22);
  }
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.console, kBanner + "Analyzing Mail Files : 32770 \r\nFinis\r\n");
  EXPECT_EQ(platform.errors, "");
  // Even i runs from 0 to 32768, which makes 16385 files dated 22 October. They are 61 days old
  // against the default 30, while the odd ones are dated today and stay.
  EXPECT_EQ(platform.removed.size(), 16385u);
  EXPECT_EQ(platform.directory.count("MAIL0000.DAT"), 0u);
  // i = 1, an odd one and so of age 0: it must survive.
  EXPECT_EQ(platform.directory.count("MAIL1000.DAT"), 1u);
  EXPECT_EQ(platform.directory.count("MAIL8AP0.DAT"), 0u);  // the 32769th made
  EXPECT_NE(platform.Content("TideWell.Log").find(expected::TotalLine(16385, 32770)),
            std::string::npos);
}

// Counted, as no byte of the fake's log shows whether it was put on the disk.
TEST(RunDriver, TheLogIsOnTheDiskBeforeTheRunEndsEitherWay) {
  FakePlatform normal;
  EXPECT_EQ(RunDriver(normal), 0);
  EXPECT_EQ(normal.syncs, 1);

  FakePlatform stopped;
  // Old enough to be deleted but read-only, so the run stops at it. The log must be synced once on
  // this path as well, and its handle closed.
  stopped.AddFile("MAIL2.DAT", 1995, 3, 7).entry.owner_writable = false;
  EXPECT_EQ(RunDriver(stopped), 1);
  EXPECT_EQ(stopped.syncs, 1);
  EXPECT_EQ(stopped.open_handles, 0);
}

// The directory is empty on purpose: with no deletion line in between, the third append is the
// summary. A mail file old enough to go would shift the number.
TEST(RunDriver, AFullDiskAtTheSummaryStillReportsOnce) {
  FakePlatform platform;
  // Header, retention, then the summary.
  platform.Fail(FakePlatform::Call::kAppend, 3, DosError::kDiskFull);
  // The close fails as well as the append. The exact screen text below allows one Disk full
  // report, so the second failure must not add its own, and the handle must still count as closed.
  platform.Fail(FakePlatform::Call::kCloseFile, 1, DosError::kDiskFull);
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.console, kBanner +
                                  "Analyzing Mail Files : 0 \r\nFinis\r\n"
                                  "\r\nDisk full in module TIDEWELL at address 2B10:0150\r\n");
  EXPECT_EQ(platform.open_handles, 0);
}

// The run holds itself to its directory once it is entered and before it
// opens the log or removes anything; a preview, to reading it.
TEST(RunDriverOptions, TheRunConfinesItselfBeforeItsFirstChange) {
  static const struct {
    std::vector<std::string> arguments;
    // One entry for each time the run confined itself, so a second confinement would fail the
    // comparison just as a missing one does.
    std::vector<bool> confinements;  // the may_change of each
  } kCases[] = {
      {{}, {true}},
      {{"7"}, {true}},
      {{"-C", "mail", "7"}, {true}},
      {{"-n"}, {false}},
      {{"3000000000"}, {true}},
      // Nothing is touched: nothing to hold.
      {{"--help"}, {}},
      {{"--bogus"}, {}},
      {{"-C", "gone"}, {}},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    // Both files are decades old, so a real run gets as far as removing something, and the count
    // of unconfined removals has something to catch.
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.AddFile("MAIL2.DAT", 1995, 3, 8);
    platform.enter_errors["gone"] = DosError::kPathNotFound;
    platform.arguments = c.arguments;
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    // The status is not compared because the rows end differently: the unknown option and the
    // directory that cannot be entered fail, while others finish.
    RunDriver(platform);
    EXPECT_EQ(platform.confinements, c.confinements) << shown;
    EXPECT_EQ(platform.removals_unconfined, 0) << shown;
    EXPECT_EQ(platform.opens_unconfined, 0) << shown;
  }
}

}  // namespace
}  // namespace tidewell

namespace tidewell {
namespace {

// The help speaks the words of the system it runs on: its paths, its
// switches, its shell.
TEST(RunDriverOptions, TheHelpOfEachSystem) {
  static const struct {
    bool windows;
    // Texts are searched for byte by byte, line breaks included. The Windows row expects a break
    // after "standard error" where the other row has a space, so rewrapping the help means
    // changing these strings too.
    std::vector<const char*> has, lacks;
  } kCases[] = {
      {false,
       {"-C /srv/brix/mail 14", "-k, --keep-going", "standard error names the file and the cause"},
       {"D:\\", "/C DIR", "cmd.exe", "not a terminal"}},
      {true,
       {"tidewell /C D:\\BRIX\\MAIL 14", "/K, -k, --keep-going", "/N, -n, --dry-run",
        "/?, -h, --help", "ERRORLEVEL in cmd.exe", "Task Scheduler", "^&H1E",
        "standard error\nnames the file and the cause"},
       {"/srv/", "not a terminal", "systemd", "cron"}},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.arguments = {"--help"};
    // The other row keeps the conventions a new FakePlatform starts with.
    if (c.windows) platform.conventions = {true, true};
    EXPECT_EQ(RunDriver(platform), 0);
    for (const char* text : c.has) {
      EXPECT_NE(platform.console.find(text), std::string::npos) << text << "\n" << platform.console;
    }
    for (const char* text : c.lacks) {
      EXPECT_EQ(platform.console.find(text), std::string::npos) << text << "\n" << platform.console;
    }
  }
}

// Help and version win over a number of days given before or after them, and an unknown option is
// refused even when a valid number precedes it.
TEST(RunDriverOptions, HelpVersionAndUnknownOptionsDoNothingElse) {
  static const struct {
    std::vector<std::string> arguments;
    int status;
    std::string screen_starts;
    const char* errors;
  } kCases[] = {
      {{"--help"}, 0, "Usage: tidewell [OPTION]... [DAYS]\n", ""},
      {{"-h", "7"}, 0, "Usage: tidewell [OPTION]... [DAYS]\n", ""},
      {{"--version"},
       0,
       "tidewell " TIDEWELL_VERSION
       "\nTidewell .099-(\xE0) Brix Character Mail Packing Facilities\n" +
           expected::kCopyrightLines,
       ""},
      {{"7", "-V"}, 0, "tidewell " TIDEWELL_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "tidewell: unknown option '--bogus'; see 'tidewell --help'\n"},
      {{"14", "-x"}, 2, "", "tidewell: unknown option '-x'; see 'tidewell --help'\n"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    // A file that an ordinary run would delete. The directory must still hold exactly this one
    // entry afterwards, which also shows that no log was created.
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.arguments = c.arguments;
    EXPECT_EQ(RunDriver(platform), c.status) << c.arguments[0];
    // rfind from position 0 tests for a prefix, so only the start of the help has to be spelled
    // out. An empty text matches any screen, which leaves the unknown options to be judged by
    // status and standard error.
    EXPECT_EQ(platform.console.rfind(c.screen_starts, 0), 0u) << platform.console;
    EXPECT_EQ(platform.errors, c.errors);
    EXPECT_EQ(platform.directory.size(), 1u) << c.arguments[0];
    EXPECT_TRUE(platform.removed.empty());
  }
}

// --check says whether a run here would be confined, and --version no
// longer does; the run itself never says it, and neither is confined.
TEST(RunDriverOptions, TheCheckSaysWhyARunHereIsNotConfined) {
  FakePlatform platform;
  // The reason given here must come back word for word in the note. Lack of confinement is only a
  // note, so the check still ends with 0.
  platform.confinement_here = {false,
                               "Landlock is off in this kernel (landlock_create_ruleset: "
                               "Operation not supported)"};
  platform.arguments = {"--check"};
  EXPECT_EQ(RunDriver(platform), 0) << platform.console;
  EXPECT_NE(platform.console.find("\nnote  confinement: none, Landlock is off in this kernel "
                                  "(landlock_create_ruleset: Operation not supported)\n"),
            std::string::npos)
      << platform.console;
  // Asking whether confinement is possible must not itself confine anything.
  EXPECT_TRUE(platform.confinements.empty());
  FakePlatform version;
  version.arguments = {"-V"};
  EXPECT_EQ(RunDriver(version), 0);
  // The first letter is left off so that the word is found with a capital or without.
  EXPECT_EQ(version.console.find("onfinement"), std::string::npos) << version.console;
}

TEST(RunDriverOptions, ADryRunSaysSoAndShowsTheBlockAndChangesNothing) {
  // The first element names its type because the loop deduces the list's type from it; the bare
  // braces that follow could not supply one.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--dry-run", "7"}, {"7", "--dry-run"}, {"-n", "7"}, {"7", "-n"}}) {
    FakePlatform platform;
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    // Two days old, and the next file one day, both under the 7 days asked for. That gives one
    // deletion out of three files in the previewed block.
    platform.AddFile("MAIL2.DAT", 2026, 12, 20);
    platform.AddFile("MAIL3.DAT", 2026, 12, 21);
    platform.AddFile("TideWell.Log", 2026, 1, 1).content = "old\r\n\x1A";
    platform.arguments = arguments;
    EXPECT_EQ(RunDriver(platform), 0);
    EXPECT_EQ(platform.console,
              "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" + kBanner +
                  "Analyzing Mail Files : 3 \r\n"
                  "Would delete MAIL1.DAT, 11613 days old\r\n"
                  "Finis\r\n"
                  "The log would get:\r\n" +
                  expected::PreviewLines(expected::FakeBlock(
                      "7 (from commandline)", expected::KilledLine("MAIL1.DAT", "03-07-95", 11613),
                      1, 3)) +
                  "Dry run: nothing was deleted and nothing was logged.\r\n")
        << arguments[0];
    EXPECT_TRUE(platform.removed.empty());
    // The old content must match to the last byte, its closing 1Ah included, as a real run's block
    // would have changed it.
    EXPECT_EQ(platform.Content("TideWell.Log"), "old\r\n\x1A");
    EXPECT_EQ(platform.open_handles, 0);
    EXPECT_EQ(platform.appends, 0);
  }
}

// The same broken screen is fatal to a dry run, whose only product is the preview, but not to a
// real run, which still ends with 0.
TEST(RunDriverOptions, APreviewThatCannotBeWrittenFailsOnlyADryRun) {
  static const struct {
    std::vector<std::string> arguments;
    int status;
    const char* errors;
  } kCases[] = {
      {{"-n"},
       1,
       "tidewell: standard output: the dry run's preview could not be written (Broken pipe)\n"},
      {{"-n", "1E999"},
       1,
       "tidewell: standard output: the dry run's preview could not be written (Broken pipe)\n"},
      {{}, 0, ""},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.arguments = c.arguments;
    platform.screen_failure = "Broken pipe";
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(RunDriver(platform), c.status) << what;
    // The stop's own line comes first, where there is one.
    const std::string errors = platform.errors;
    // Guards the subtraction below: with fewer characters than expected it would wrap round to a
    // huge position and substr would throw.
    ASSERT_GE(errors.size(), std::string(c.errors).size()) << what;
    EXPECT_EQ(errors.substr(errors.size() - std::string(c.errors).size()), c.errors) << what;
  }
}

// Neither -n nor -k gets past this stop. The screen stays empty, without even the banner, and no
// log is created.
TEST(RunDriver, ATimeZoneThatCannotBeReadStopsBeforeAnythingIsDone) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-n"}, {"-k", "7"}}) {
    FakePlatform platform;
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.arguments = arguments;
    platform.time_zone_problem = TimeZoneFault{"Australia/Brisbne", "No such file or directory"};
    const std::string what = ::testing::PrintToString(arguments);
    EXPECT_EQ(RunDriver(platform), 1) << what;
    EXPECT_EQ(platform.errors,
              "tidewell: time zone 'Australia/Brisbne': cannot be read, nothing done (No such file "
              "or directory)\n")
        << what;
    EXPECT_EQ(platform.console, "") << what;
    EXPECT_TRUE(platform.removed.empty()) << what;
    EXPECT_EQ(platform.directory.size(), 1u) << what;
  }
}

// The preview meets the read-only file as a real run does: same error, same address, status 1. The
// log it shows ends with the stop's line in place of a summary, and Finis is not printed.
TEST(RunDriverOptions, ADryRunStopsWhereTheRealRunWould) {
  FakePlatform platform;
  platform.AddFile("MAIL1.DAT", 1995, 3, 7);
  platform.AddFile("MAIL2.DAT", 1995, 3, 7).entry.owner_writable = false;
  platform.arguments = {"--dry-run"};
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(
      platform.console,
      "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" + kBanner +
          "Analyzing Mail Files : 2 \r\n"
          "Would delete MAIL1.DAT, 11613 days old\r\n"
          "\r\nPath/File access error in module TIDEWELL at address 2C20:009E\r\n"
          "The log would get:\r\n" +
          expected::PreviewLines(
              expected::FakeBlockStart("30 (default)") +
              expected::KilledLine("MAIL1.DAT", "03-07-95", 11613) +
              expected::StoppedLine("MAIL2.DAT: read-only, not removed (Path/File access error)")) +
          "Dry run: nothing was deleted and nothing was logged.\r\n");
  EXPECT_EQ(platform.errors,
            "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n");
  // Just the two mail files, so the log that was shown was not created either.
  EXPECT_EQ(platform.directory.size(), 2u);
}

// What earlier runs held is finished before the listing, by a real run
// alone: each file put back, kept or left alone is told on standard error,
// and what needs the admin ends the run with 1; a holding place that is not
// the run's own stops it before anything is listed.
TEST(RunDriverHeldFiles, EachFileAnEarlierRunHeldIsFinishedAndTold) {
  static const struct {
    const char* what;
    HeldFate fate;
    // Used by the failed row alone, where it appears in brackets as the cause.
    const char* words;
    int status;
    const char* err;
  } kCases[] = {
      {"removed", HeldFate::kRemoved, "", 0, ""},
      {"still open", HeldFate::kStillOpen, "", 0, ""},
      {"put back", HeldFate::kPutBack, "", 0,
       "tidewell: MAIL3.DAT: written after a run removed it, and put back under its name\n"},
      {"its name taken", HeldFate::kNameTaken, "", 1,
       "tidewell: MAIL3.DAT: written after a run removed it, but a new file has its name; kept "
       "as .TideWell.Hold/MAIL3.DAT~1.000000000\n"},
      {"opened as it was removed", HeldFate::kOpenedAsRemoved, "", 1,
       "tidewell: .TideWell.Hold/MAIL3.DAT~1.000000000: removed as another program opened it; "
       "what that program writes to it is lost\n"},
      {"no run's", HeldFate::kNotHeld, "", 1,
       "tidewell: .TideWell.Hold/MAIL3.DAT~1.000000000: no file a run moved aside; left alone\n"},
      {"failed", HeldFate::kFailed, "Input/output error", 1,
       "tidewell: .TideWell.Hold/MAIL3.DAT~1.000000000: cannot be finished (Input/output "
       "error)\n"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.held_files = {{"MAIL3.DAT", "MAIL3.DAT~1.000000000", c.fate, c.words}};
    EXPECT_EQ(RunDriver(platform), c.status) << c.what;
    EXPECT_EQ(platform.errors, c.err) << c.what;
    EXPECT_EQ(platform.held_finishes, 1) << c.what;
    // The screen is the same for every fate: what became of a held file is told on standard error
    // only.
    EXPECT_EQ(platform.console, kBanner + "Analyzing Mail Files : 0 \r\nFinis\r\n") << c.what;
  }
  // A preview neither finishes nor tells.
  FakePlatform preview;
  preview.arguments = {"-n"};
  // This fate prints a line in a real run, so the empty standard error below shows that the
  // preview really kept quiet.
  preview.held_files = {{"MAIL3.DAT", "MAIL3.DAT~1.000000000", HeldFate::kPutBack, ""}};
  EXPECT_EQ(RunDriver(preview), 0);
  EXPECT_EQ(preview.held_finishes, 0);
  EXPECT_EQ(preview.errors, "");
}

// The screen goes from the banner straight to the error, with no "Analyzing Mail Files" line,
// which is how the test sees that the listing was never reached. The old mail file must survive.
TEST(RunDriverHeldFiles, AHoldingPlaceThatIsNotTheRunsOwnStopsTheRunBeforeTheListing) {
  FakePlatform platform;
  platform.AddFile("MAIL1.DAT", 1995, 1, 1);
  platform.held_status = Status::Error(DosError::kAccessDenied);
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.console,
            kBanner + "\r\nPath/File access error in module TIDEWELL at address 2C20:0010\r\n");
  EXPECT_EQ(platform.errors,
            "tidewell: .TideWell.Hold: is not the run's own directory (a link, a file, another "
            "account's, or open to other accounts); nothing removed (Path/File access error)\n");
  EXPECT_TRUE(platform.removed.empty());
}

}  // namespace
}  // namespace tidewell
