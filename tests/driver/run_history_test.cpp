// --history: the reader of the log's blocks on logs of every form a run, the
// DOS program, an editor or logrotate leaves, in pieces of every size; and
// the run of --history over the fake platform.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "driver/run_history.h"
#include "expected_log.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

const std::string kTitle = "Started               Days From        Deleted  Found  Ended\n";
const std::string& kSeparator = expected::kSeparatorLine;  // with its CR LF
using expected::EndLine;
using expected::HeaderLine;
using expected::RetentionLine;
using expected::TotalLine;

// A whole block of the run started at 03:00:01 of `date`.
std::string Block(const std::string& date, const std::string& retention,
                  const std::string& deletions, const std::string& total) {
  return expected::LogBlock(date + " @ 03:00:01", retention, deletions, TotalLine(total),
                            date + " @ 03:00:02");
}

const std::string kKilled = expected::KilledLine("MAIL12.DAT", "11-20-2026", 32);
const std::string kKilledDos = expected::KilledLine("MAIL3.DAT", "03-07-95", 186);

std::string Read(const std::string& log, size_t piece, int64_t keep = 0) {
  RunHistoryReader reader(keep);
  for (size_t at = 0; at < log.size(); at += piece) reader.Feed(log.substr(at, piece));
  reader.Finish();
  return RunHistoryText(reader);
}

TEST(RunHistory, EveryFormOfTheLog) {
  const std::string first = Block("12-22-2026", "14 (from commandline)", kKilled, "1/12");
  const std::string second = Block("12-23-2026", "30 (default)", "", "0/11");
  const std::string first_row =
      "12-22-2026 03:00:01     14 commandline       1     12  12-22-2026 03:00:02\n";
  const std::string second_row =
      "12-23-2026 03:00:01     30 default           0     11  12-23-2026 03:00:02\n";
  const std::string late_header = HeaderLine("12-24-2026 @ 03:00:01");
  const std::string stopped_block = late_header + RetentionLine("30 (default)") + kKilled + kKilled;
  static const struct Case {
    const char* what;
    std::string log;
    std::string shown;
  } kCases[] = {
      {"this program's blocks", first + second, kTitle + first_row + second_row},
      {"the DOS program's, with its end-of-file mark",
       Block("09-09-1995", "30 (default)", kKilledDos, "1/4") + "\x1A",
       kTitle + "09-09-1995 03:00:01     30 default           1      4  09-09-1995 03:00:02\n"},
      {"a DOS block written over a mark, old bytes left behind it",
       first + "\x1A" + EndLine("01-01-1996 @ 03:00:02").substr(0, 25),
       kTitle + first_row + "  (1 line skipped: not in a run's block)\n"},
      {"a stopped run, then one that completed", stopped_block + second,
       kTitle + "12-24-2026 03:00:01     30 default           2      ?  stopped\n" + second_row},
      {"a stopped run after its summary",
       HeaderLine("12-24-2026 @ 03:00:01") + RetentionLine("30 (default)") + TotalLine(0, 3) +
           second,
       kTitle + "12-24-2026 03:00:01     30 default           0      3  stopped\n" + second_row},
      {"the last block still growing", second + stopped_block,
       kTitle + second_row +
           "12-24-2026 03:00:01     30 default           2      ?  running or stopped\n"},
      {"a header alone", HeaderLine("12-24-2026 @ 03:00:01"),
       kTitle + "12-24-2026 03:00:01      ?                   0      ?  running or stopped\n"},
      {"a torn last line", second + HeaderLine("12-24-2026 @ 03:00:01").substr(0, 25),
       kTitle + second_row + "  (1 line skipped: not in a run's block)\n"},
      {"a whole last line without its line end",
       second + late_header.substr(0, late_header.size() - 2),
       kTitle + second_row +
           "12-24-2026 03:00:01      ?                   0      ?  running or stopped\n"},
      {"cut by copytruncate in the middle of a block",
       kKilled + TotalLine(1, 12) + EndLine("12-22-2026 @ 03:00:02") + kSeparator + second,
       kTitle + "  (4 lines skipped: not in a run's block)\n" + second_row},
      {"cut by copytruncate in the middle of a line", "ys Old\r\n" + second,
       kTitle + "  (1 line skipped: not in a run's block)\n" + second_row},
      {"foreign lines between and in blocks",
       "rotated by hand\r\n" + first + "\r\n" + HeaderLine("12-23-2026 @ 03:00:01") +
           RetentionLine("30 (default)") + "- Killed by an editor\r\n" + TotalLine(0, 11) +
           EndLine("12-23-2026 @ 03:00:02") + kSeparator,
       kTitle + "  (1 line skipped: not in a run's block)\n" + first_row +
           "  (2 lines skipped: not in a run's block)\n" + second_row},
      {"lines ended by LF alone, the separator in UTF-8 (iconv -f CP437)",
       expected::UnixLineEnds(HeaderLine("12-23-2026 @ 03:00:01") + RetentionLine("30 (default)") +
                              TotalLine(0, 11) + EndLine("12-23-2026 @ 03:00:02")) +
           expected::kSeparatorUtf8 + "\n",
       kTitle + second_row},
      {"code page 437 bytes in foreign lines", "\xC4\xC4\xFE \x9B[2J \xE0\r\n" + second,
       kTitle + "  (1 line skipped: not in a run's block)\n" + second_row},
      {"a line longer than any of a run's", std::string(100000, 'x') + "\r\n" + second,
       kTitle + "  (1 line skipped: not in a run's block)\n" + second_row},
      {"a retention of ten digits and a block of wrong numbers",
       Block("12-22-2026", "2147483647 (from commandline)", "", "0/0") +
           Block("12-23-2026", "3O (default)", "", "0/x"),
       kTitle +
           "12-22-2026 03:00:01  2147483647 commandline       0      0  12-22-2026 03:00:02\n" +
           "  (2 lines skipped: not in a run's block)\n" +
           "12-23-2026 03:00:01      ?                   0      ?  12-23-2026 03:00:02\n"},
      {"an empty log", "", kTitle + "  (no run is logged)\n"},
      {"end-of-file marks alone", "\x1A\x1A", kTitle + "  (no run is logged)\n"},
  };
  for (const Case& c : kCases) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      const std::string shown = Read(c.log, piece);
      EXPECT_EQ(shown, c.shown) << c.what << ", in pieces of " << piece;
      for (size_t at = 0, end; (end = shown.find('\n', at)) != std::string::npos; at = end + 1) {
        EXPECT_LE(end - at, 80u) << c.what;
      }
    }
  }
}

TEST(RunHistory, TheLastRunsKeptAlone) {
  std::string log;
  for (int day = 10; day < 20; ++day) {
    log += "junk\r\n" + Block("12-" + std::to_string(day) + "-2026", "30 (default)", "", "0/1");
  }
  log += "trailing\r\n";
  RunHistoryReader reader(2);
  reader.Feed(log);
  reader.Finish();
  ASSERT_EQ(reader.run_count(), 2u);
  EXPECT_EQ(RunHistoryText(reader),
            kTitle + "  (1 line skipped: not in a run's block)\n" +
                "12-18-2026 03:00:01     30 default           0      1  12-18-2026 03:00:02\n" +
                "  (1 line skipped: not in a run's block)\n" +
                "12-19-2026 03:00:01     30 default           0      1  12-19-2026 03:00:02\n" +
                "  (1 line skipped: not in a run's block)\n");
}

struct HistoryRun {
  FakePlatform platform;
  int status = -1;
  explicit HistoryRun(std::vector<std::string> arguments) {
    platform.arguments = std::move(arguments);
  }
  HistoryRun& Go() {
    status = RunDriver(platform);
    return *this;
  }
};

TEST(RunHistory, ReadsTheLogInPiecesConfinedAndChangesNothing) {
  HistoryRun run({"--history", "-C", "mail"});
  const std::string log = Block("12-23-2026", "30 (default)", "", "0/11");
  run.platform.AddFile("TideWell.Log", 2026, 12, 23).content = log;
  run.platform.AddFile("MAIL1.DAT", 2020, 1, 1);
  run.platform.read_piece = 5;
  run.Go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.platform.console,
            kTitle + "12-23-2026 03:00:01     30 default           0     11  12-23-2026 03:00:02\n");
  EXPECT_EQ(run.platform.errors, "");
  EXPECT_EQ(run.platform.entered, std::vector<std::string>{"mail"});
  EXPECT_EQ(run.platform.confinements, std::vector<bool>{false});
  EXPECT_EQ(run.platform.Content("TideWell.Log"), log);
  EXPECT_TRUE(run.platform.removed.empty());
  EXPECT_EQ(run.platform.opens_unconfined, 0);
  EXPECT_EQ(run.platform.read_opens, 0);
}

TEST(RunHistory, ALogOfAnotherCase) {
  HistoryRun run({"--history"});
  run.platform.AddFile("TIDEWELL.LOG", 2026, 12, 23).content =
      Block("12-23-2026", "30 (default)", "", "0/11");
  EXPECT_EQ(run.Go().status, 0);
  EXPECT_EQ(run.platform.console,
            kTitle + "12-23-2026 03:00:01     30 default           0     11  12-23-2026 03:00:02\n");
}

TEST(RunHistory, WhatStopsIt) {
  static const struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* errors;
  } kCases[] = {
      {"no log", {"--history"}, 1,
       "tidewell: TideWell.Log: not found; no run has been logged in this directory\n"},
      {"days beside it", {"--history", "7"}, 2,
       "tidewell: --history shows the logged runs and takes no days: '7'; see 'tidewell "
       "--help'\n"},
      {"a directory that cannot be entered", {"--history", "-C", "gone"}, 1,
       "tidewell: gone: cannot enter (No such file or directory)\n"},
  };
  for (const Case& c : kCases) {
    HistoryRun run(c.arguments);
    run.platform.enter_errors["gone"] = DosError::kPathNotFound;
    EXPECT_EQ(run.Go().status, c.status) << c.what;
    EXPECT_EQ(run.platform.errors, c.errors) << c.what;
    EXPECT_EQ(run.platform.console, "") << c.what;
    EXPECT_TRUE(run.platform.directory.empty()) << c.what;
  }
}

TEST(RunHistory, ALogThatCannotBeRead) {
  static const struct Case {
    const char* what;
    FakePlatform::Call call;
    EntryKind kind;
    uint32_t links;
    const char* errors;
  } kCases[] = {
      {"a failed read", FakePlatform::Call::kRead, EntryKind::kRegular, 1,
       "tidewell: TideWell.Log: cannot be read (Input/output error)\n"},
      {"a refused open", FakePlatform::Call::kOpenForReading, EntryKind::kRegular, 1,
       "tidewell: TideWell.Log: cannot be read (Input/output error)\n"},
      {"a link", FakePlatform::Call::kLookUp, EntryKind::kSymlink, 1,
       "tidewell: TideWell.Log: cannot be read (a symbolic link, not followed)\n"},
      {"a FIFO", FakePlatform::Call::kLookUp, EntryKind::kOther, 1,
       "tidewell: TideWell.Log: cannot be read (not a regular file (a FIFO, device or "
       "socket))\n"},
      {"a hard link", FakePlatform::Call::kLookUp, EntryKind::kRegular, 2,
       "tidewell: TideWell.Log: cannot be read (has other names (hard links))\n"},
  };
  for (const Case& c : kCases) {
    HistoryRun run({"--history"});
    FakePlatform::File& log = run.platform.AddFile("TideWell.Log", 2026, 12, 23, c.kind);
    log.entry.links = c.links;
    log.content = Block("12-23-2026", "30 (default)", "", "0/11");
    // The look at a refused log's name is the first: failing a later one
    // changes nothing.
    run.platform.Fail(c.call, c.call == FakePlatform::Call::kLookUp ? 2 : 1,
                      DosError::kGeneralFailure);
    EXPECT_EQ(run.Go().status, 1) << c.what;
    EXPECT_EQ(run.platform.errors, c.errors) << c.what;
    EXPECT_EQ(run.platform.console, "") << c.what;
  }
}

TEST(RunHistory, AScreenThatCannotTakeIt) {
  HistoryRun run({"--history"});
  run.platform.AddFile("TideWell.Log", 2026, 12, 23).content = "";
  run.platform.screen_failure = "No space left on device";
  EXPECT_EQ(run.Go().status, 1);
  EXPECT_EQ(run.platform.errors,
            "tidewell: standard output: the history could not be written (No space left on "
            "device)\n");
}

}  // namespace
}  // namespace tidewell
