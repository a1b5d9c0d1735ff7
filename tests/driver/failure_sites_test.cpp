// Every place where a run can stop, driven through the whole run on the fake
// platform: the report line with its location, the line on standard error,
// and what the log keeps. A mail file that the delete refuses stops the run
// in refused_delete_test.cpp, with -k and without.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "expected_log.h"
#include "expected_texts.h"

#include "driver/run_driver.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

using Call = FakePlatform::Call;

const std::string kOpened = expected::FakeBlockStart("30 (default)");
const std::string kHeader = expected::HeaderLine(expected::kFakeClock);
const std::string kOldLine = expected::KilledLine("MAIL1.DAT", "01-01-2026", 355);

// How far a run got before its stop, where the table shows the whole screen.
enum class Reached {
  kFurther,    // past the progress label: the screen's end is the report
  kTheLog,     // the banner, a blank line and the report: the log's open stopped it
  kNoFileYet,  // the same, and the log was neither opened nor made
};

TEST(FailureSites, EachStopNamesItsPlace) {
  static const struct {
    const char* what;
    std::function<void(FakePlatform&)> set_up;
    const char* report;  // the line after "in module TIDEWELL at address"
    const char* err;     // standard error
    std::string log;     // what the log holds afterwards
    Reached reached = Reached::kFurther;
  } kCases[] = {
      {"a number with a suffix its type cannot hold",
       [](FakePlatform& p) { p.arguments = {"40000%"}; }, "Type mismatch ... 1A04:0112",
       "tidewell: command line \"40000%\": the number does not fit the type that its \"%\" "
       "asks for (Type mismatch)\n",
       "", Reached::kNoFileYet},
      {"a fraction with a suffix", [](FakePlatform& p) { p.arguments = {"1.5%"}; },
       "Type mismatch ... 1A04:0112",
       "tidewell: command line \"1.5%\": the number does not fit the type that its \"%\" "
       "asks for (Type mismatch)\n",
       "", Reached::kNoFileYet},
      {"a number too large for a double", [](FakePlatform& p) { p.arguments = {"1E999"}; },
       "Overflow ... 1A04:0136", "tidewell: command line \"1E999\": number too large (Overflow)\n",
       "", Reached::kNoFileYet},
      {"a retention past 32 bits", [](FakePlatform& p) { p.arguments = {"3000000000"}; },
       "Overflow ... 1A04:0208",
       "tidewell: command line \"3000000000\": retention out of range (Overflow)\n", "",
       Reached::kNoFileYet},
      {"a screen too narrow for the count", [](FakePlatform& p) { p.width = 20; },
       "Illegal function call ... 1A0C:0044",
       "tidewell: screen: column 23 is outside the screen's 20 columns (Illegal function "
       "call)\n",
       "old\r\n" + std::string(kOpened) +
           expected::StoppedLine(
               "screen: column 23 is outside the screen's 20 columns (Illegal function call)")},
      {"the directory cannot be read",
       [](FakePlatform& p) { p.Fail(Call::kReadDirectory, 1, DosError::kGeneralFailure); },
       "Path/File access error ... 2A08:0046", "tidewell: .: cannot be read (Input/output error)\n",
       "old\r\n" + std::string(kOpened) +
           expected::StoppedLine(".: cannot be read (Input/output error)")},
      {"a listed entry cannot be looked at",
       [](FakePlatform& p) {
         p.Fail(Call::kLookUp, 1, DosError::kAccessDenied).text = "Permission denied";
       },
       "Path/File access error ... 2A08:0092",
       "tidewell: MAIL1.DAT: cannot be looked at (Permission denied)\n",
       "old\r\n" + std::string(kOpened) +
           expected::StoppedLine("MAIL1.DAT: cannot be looked at (Permission denied)")},
      {"a log held by another run",
       // The lock is the program's own: the platform has no words for it.
       [](FakePlatform& p) { p.Fail(Call::kOpenFile, 1, DosError::kLockViolation).text = ""; },
       "Permission denied ... 2B10:0030",
       "tidewell: TideWell.Log: in use by another run, which holds its lock (Permission "
       "denied)\n",
       ""},
      {"a read-only log",
       [](FakePlatform& p) { p.directory["TideWell.Log"].entry.owner_writable = false; },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: read-only, cannot append (Path/File access error)\n", "",
       Reached::kTheLog},
      {"a log with other names",
       [](FakePlatform& p) { p.directory["TideWell.Log"].entry.links = 2; },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: has other names (hard links) (Path/File access error)\n", ""},
      // A log of another account: refused by the platform's own rule, or
      // by the system (the run as the mail's owner on a log root made).
      {"a log of another account",
       [](FakePlatform& p) {
         p.owners["TideWell.Log"] = {"uid 65534 (nobody)", OwnerStanding::kOther};
       },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: owned by uid 65534 (nobody), neither this run's account nor the "
       "directory's owner; chown the log to the mail's owner or run as its owner (Path/File "
       "access error)\n",
       "old\r\n", Reached::kTheLog},
      {"a log root made, which the system refuses the mail's owner",
       [](FakePlatform& p) {
         p.owners["TideWell.Log"] = {"uid 0 (root)", OwnerStanding::kOther};
         p.Fail(Call::kOpenFile, 1, DosError::kAccessDenied).text = "Permission denied";
       },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: owned by uid 0 (root), neither this run's account nor the "
       "directory's owner; chown the log to the mail's owner or run as its owner (Permission "
       "denied)\n",
       "old\r\n", Reached::kTheLog},
      {"a log of the directory's owner, which the system refuses the run",
       [](FakePlatform& p) {
         p.owners["TideWell.Log"] = {"uid 1000", OwnerStanding::kDirectoryOwner};
         p.Fail(Call::kOpenFile, 1, DosError::kAccessDenied).text = "Permission denied";
       },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: owned by uid 1000, the directory's owner, not this run's "
       "account; chown the log to the mail's owner or run as its owner (Permission denied)\n",
       "old\r\n", Reached::kTheLog},
      {"a log of the run's own account, which the system refuses",
       [](FakePlatform& p) {
         p.owners["TideWell.Log"] = {"uid 1000 (brix)", OwnerStanding::kRunAccount};
         p.Fail(Call::kOpenFile, 1, DosError::kAccessDenied).text = "Permission denied";
       },
       "Path/File access error ... 2B10:0030",
       "tidewell: TideWell.Log: access denied (Permission denied)\n", "old\r\n", Reached::kTheLog},
      // The name moved away, or another file put under it, once the log
      // was open: the line is taken back, or said to stay where it went.
      {"a log moved away before its first line",
       [](FakePlatform& p) { p.Fail(Call::kAppend, 1, DosError::kAccessDenied).text = ""; },
       "Path/File access error ... 2B10:0150",
       "tidewell: TideWell.Log: is no longer the log under this name (moved or replaced), line "
       "taken back (Path/File access error)\n",
       "old\r\n"},
      {"a log moved away and written after the run's line",
       [](FakePlatform& p) {
         FakePlatform::Failure& moved = p.Fail(Call::kAppend, 1, DosError::kAccessDenied);
         moved.text = "";
         moved.takes = kHeader.size();
       },
       "Path/File access error ... 2B10:0150",
       "tidewell: TideWell.Log: is no longer the log under this name (moved or replaced), line "
       "left there as more was written after it (Path/File access error)\n",
       "old\r\n" + kHeader},
      {"a log whose name cannot be looked at after a line",
       [](FakePlatform& p) {
         p.Fail(Call::kAppend, 1, DosError::kGeneralFailure).takes = kHeader.size();
       },
       "Path/File access error ... 2B10:0150",
       "tidewell: TideWell.Log: cannot be looked at again, line left in it as more was written "
       "after it (Input/output error)\n",
       "old\r\n" + kHeader},
      {"a missing log that cannot be created",
       [](FakePlatform& p) {
         p.directory.erase("TideWell.Log");
         p.create_error = DosError::kAccessDenied;
       },
       "Path/File access error ... 2B10:0074",
       "tidewell: TideWell.Log: cannot be created, access denied (Path/File access error)\n", ""},
      {"a missing log made meanwhile by a run that holds it",
       [](FakePlatform& p) {
         p.directory.erase("TideWell.Log");
         p.create_error = DosError::kLockViolation;
       },
       "Permission denied ... 2B10:0030",
       "tidewell: TideWell.Log: in use by another run, which holds its lock (Permission "
       "denied)\n",
       ""},
      {"the log's size cannot be had",
       [](FakePlatform& p) { p.Fail(Call::kFileSize, 1, DosError::kGeneralFailure); },
       "Path/File access error ... 2B10:00C2",
       "tidewell: TideWell.Log: cannot be read or cut at its end-of-file mark (Input/output "
       "error)\n",
       "old\r\n"},
      {"the log's end cannot be read",
       [](FakePlatform& p) { p.Fail(Call::kReadAt, 1, DosError::kGeneralFailure); },
       "Path/File access error ... 2B10:00C2",
       "tidewell: TideWell.Log: cannot be read or cut at its end-of-file mark (Input/output "
       "error)\n",
       "old\r\n"},
      {"the log cannot be cut at its end-of-file mark",
       [](FakePlatform& p) {
         p.directory["TideWell.Log"].content = "old\r\n\x1A";
         p.Fail(Call::kTruncate, 1, DosError::kAccessDenied).text = "Permission denied";
       },
       "Path/File access error ... 2B10:00C2",
       "tidewell: TideWell.Log: cannot be read or cut at its end-of-file mark (Permission "
       "denied)\n",
       "old\r\n\x1A"},
      {"a full disk at a deletion line",
       [](FakePlatform& p) {
         p.Fail(Call::kAppend, 3, DosError::kDiskFull).text = "No space left on device";
       },
       "Disk full ... 2B10:0150",
       "tidewell: MAIL1.DAT: removed, but its line could not be written to the log\n"
       "tidewell: TideWell.Log: disk full, line not written (No space left on device)\n",
       "old\r\n" + std::string(kOpened)},
      {"a log that cannot be put on the disk",
       [](FakePlatform& p) { p.Fail(Call::kSyncFile, 1, DosError::kGeneralFailure); },
       "Path/File access error ... 2B10:01A6",
       "tidewell: TideWell.Log: cannot be written out and closed (Input/output error)\n", ""},
      {"a log that cannot be closed",
       [](FakePlatform& p) {
         p.Fail(Call::kCloseFile, 1, DosError::kDiskFull).text = "No space left on device";
       },
       "Disk full ... 2B10:01A6",
       "tidewell: TideWell.Log: disk full, the last lines may not be on the disk (No space "
       "left on device)\n",
       ""},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.directory["TideWell.Log"].content = "old\r\n";
    platform.AddFile("MAIL1.DAT", 2026, 1, 1);
    c.set_up(platform);
    EXPECT_EQ(RunDriver(platform), 1) << c.what;
    std::string report = c.report;
    report.replace(report.find("..."), 3, "in module TIDEWELL at address");
    // A narrow screen breaks the report between its items.
    std::string screen = platform.console;
    for (size_t at; (at = screen.find("\r\n")) != std::string::npos;) screen.erase(at, 2);
    EXPECT_EQ(screen.substr(screen.size() - report.size()), report) << c.what;
    if (c.reached != Reached::kFurther) {
      EXPECT_EQ(platform.console, expected::kBanner + "\r\n" + report + "\r\n") << c.what;
    }
    if (c.reached == Reached::kNoFileYet) {
      EXPECT_EQ(platform.calls[Call::kOpenFile], 0) << c.what;
      EXPECT_EQ(platform.directory.size(), 2u) << c.what;
    }
    EXPECT_EQ(platform.errors, c.err) << c.what;
    if (!c.log.empty()) {
      EXPECT_EQ(platform.Content("TideWell.Log"), c.log) << c.what;
    }
    EXPECT_EQ(platform.open_handles, 0) << c.what;
    EXPECT_EQ(platform.claims_held, 0) << c.what;
  }
}

// A line that the disk took only in part is cut back off; when even that
// fails, standard error says that part of it stayed.
TEST(FailureSites, APartLineThatCannotBeCutBackIsSaidToStay) {
  static const struct {
    const char* what;
    Call failing;  // kAppend alone: the cut-back works
    const char* err;
    std::string log;
  } kCases[] = {
      {"cut back", Call::kAppend,
       "tidewell: TideWell.Log: disk full, line not written (No space left on device)\n",
       "old\r\n" + std::string(kOpened)},
      {"the size after the write cannot be had", Call::kFileSize,
       "tidewell: TideWell.Log: part of a line could not be cut back (Input/output error)\n",
       "old\r\n" + std::string(kOpened) + std::string(kOldLine.substr(0, 9))},
      {"the cut fails", Call::kTruncate,
       "tidewell: TideWell.Log: part of a line could not be cut back (Input/output error)\n",
       "old\r\n" + std::string(kOpened) + std::string(kOldLine.substr(0, 9))},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.directory["TideWell.Log"].content = "old\r\n";
    platform.AddFile("MAIL1.DAT", 2026, 1, 1);
    FakePlatform::Failure& full = platform.Fail(Call::kAppend, 3, DosError::kDiskFull);
    full.takes = 9;
    full.text = "No space left on device";
    // The open asks for the size once; the failed write asks again.
    if (c.failing == Call::kFileSize) platform.Fail(Call::kFileSize, 2, DosError::kGeneralFailure);
    if (c.failing == Call::kTruncate) platform.Fail(Call::kTruncate, 1, DosError::kGeneralFailure);
    EXPECT_EQ(RunDriver(platform), 1) << c.what;
    EXPECT_NE(platform.console.find("Disk full in module TIDEWELL at address 2B10:0150"),
              std::string::npos)
        << c.what;
    // The file went before its line could: standard error names it first.
    EXPECT_EQ(platform.errors,
              "tidewell: MAIL1.DAT: removed, but its line could not be written to the log\n" +
                  std::string(c.err))
        << c.what;
    EXPECT_EQ(platform.Content("TideWell.Log"), c.log) << c.what;
  }
}

// A log line is written with one call and its size is asked for only when
// that call fails, never before each line: a second size or an eighth write
// would fail and stop the run. (That each line is its own write shows where a
// full disk at the third write names MAIL1.DAT's line, above.)
TEST(FailureSites, TheSizeIsAskedOnceForAWholeRun) {
  FakePlatform platform;
  platform.directory["TideWell.Log"].content = "old\r\n";
  platform.AddFile("MAIL1.DAT", 2026, 1, 1);
  platform.AddFile("MAIL2.DAT", 2026, 1, 1);
  platform.Fail(Call::kFileSize, 2, DosError::kGeneralFailure);
  platform.Fail(Call::kAppend, 8, DosError::kDiskFull);
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.errors, "");
  EXPECT_EQ(platform.Content("TideWell.Log"),
            "old\r\n" + expected::FakeBlock(
                            "30 (default)",
                            kOldLine + expected::KilledLine("MAIL2.DAT", "01-01-2026", 355), 2, 2));
}

// The fake stands for either platform: on Windows a name matches in any
// case, so the log is opened by its own name whatever capitals it has.
TEST(FailureSites, OnACaseBlindPlatformTheLogIsOpenedByItsOwnName) {
  FakePlatform platform;
  platform.names_match_case = false;
  platform.directory["TIDEWELL.LOG"].content = "dos\r\n";
  // The listing reads the directory; a second reading would fail and stop.
  platform.Fail(Call::kReadDirectory, 2, DosError::kGeneralFailure);
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.Content("TIDEWELL.LOG").substr(0, 5), "dos\r\n");
  EXPECT_EQ(platform.directory.count("TideWell.Log"), 0u);
}

}  // namespace
}  // namespace tidewell

namespace tidewell {
namespace {

// One reading of the directory a run, whatever the log is called; and when
// that reading, made to find the log's name, fails, no second log is made
// beside one in other capitals.
TEST(OneReading, TheLogsNameAndTheListingComeFromOneReading) {
  static const struct {
    const char* log;  // "" for a first run
    const char* written;
  } kCases[] = {
      {"TideWell.Log", "TideWell.Log"},
      {"Tidewell.log", "Tidewell.log"},
      {"TIDEWELL.LOG", "TIDEWELL.LOG"},
      {"", "TideWell.Log"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    if (*c.log != '\0') platform.directory[c.log].content = "old\r\n";
    platform.AddFile("MAIL1.DAT", 2026, 1, 1);
    platform.AddFile("MAIL2.DAT", 2026, 12, 1);
    // A second reading would fail and stop the run.
    platform.Fail(FakePlatform::Call::kReadDirectory, 2, DosError::kGeneralFailure);
    EXPECT_EQ(RunDriver(platform), 0) << c.log;
    EXPECT_NE(platform.Content(c.written).find(expected::TotalLine(1, 2)), std::string::npos)
        << c.log;
    EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"}) << c.log;
  }

  FakePlatform platform;
  platform.directory["Tidewell.log"].content = "old\r\n";
  platform.AddFile("MAIL1.DAT", 2026, 1, 1);
  platform.Fail(FakePlatform::Call::kReadDirectory, 1, DosError::kGeneralFailure).takes = 1;
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_NE(platform.console.find("Path/File access error in module TIDEWELL at address 2A08:0046"),
            std::string::npos);
  EXPECT_EQ(platform.errors, "tidewell: .: cannot be read (Input/output error)\n");
  EXPECT_EQ(platform.directory.count("TideWell.Log"), 0u);
  EXPECT_EQ(platform.Content("Tidewell.log"), "old\r\n");
}

}  // namespace
}  // namespace tidewell
