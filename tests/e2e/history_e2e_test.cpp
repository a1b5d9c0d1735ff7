// The real binary's --history on logs of every form, byte for byte, beside a
// run that holds the log, and on logs it cannot read; and -v's screen.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run_history.h"
#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

// Plants a log in a scratch directory, runs the binary on it and compares exit status, standard
// output, standard error and the files left behind. The history rows expected are written as
// literals beside the log blocks they come from, so a change of form shows as a plain difference.
// Only the long log is judged otherwise, against RunHistoryReader fed in this process. The last
// test turns to -v and holds one text against both the screen and the log.
const std::string kTitle = "Started               Days From        Deleted  Found  Ended\n";

// A whole block of the run started at 03:00:01 of `date`.
std::string LogBlock(const std::string& date, const std::string& retention,
                     const std::string& deletions, const std::string& total) {
  // The end is one second after the start, so a row that took one time for the other would not
  // match.
  return expected::LogBlock(date + " @ 03:00:01", retention, deletions, expected::TotalLine(total),
                            date + " @ 03:00:02");
}

// The total "1/12" is deleted over found and fills the row's columns 1 and 12; "(from
// commandline)" shrinks to "commandline", and the "@" between date and time goes.
const std::string kFirst = LogBlock("12-22-2026", "14 (from commandline)",
                                    expected::KilledLine("MAIL12.DAT", "11-20-2026", 32), "1/12");
const std::string kFirstRow =
    "12-22-2026 03:00:01     14 commandline       1     12  12-22-2026 03:00:02\n";
// A night with no deletion: a whole block all the same, whose row shows 0 of 11.
const std::string kSecond = LogBlock("12-23-2026", "30 (default)", "", "0/11");
const std::string kSecondRow =
    "12-23-2026 03:00:01     30 default           0     11  12-23-2026 03:00:02\n";
// Neither total nor end line. The 1 in its row can thus come only from counting the deletion line,
// and Found has to be "?".
const std::string kStopped = expected::BlockStart("12-24-2026 @ 03:00:01", "30 (default)") +
                             expected::KilledLine("MAIL1.DAT", "11-20-2026", 34);

TEST(History, EveryFormOfTheLogByteForByte) {
  // The same open block reads "stopped" when another block follows it and "running or stopped"
  // when it is the log's last, since nothing then tells the two apart. A note of skipped lines
  // stands where the lines stood, and a blank line between blocks counts as one. The "\x1A" is a
  // literal of its own because a hex escape would swallow the "ed" behind it.
  static const struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string log;
    std::string out;
  } kCases[] = {
      {"this program's blocks", {"--history"}, kFirst + kSecond, kTitle + kFirstRow + kSecondRow},
      {"the last of them", {"--history=1"}, kFirst + kSecond, kTitle + kSecondRow},
      {"the DOS program's, its end-of-file mark and old bytes behind it",
       {"--history"},
       LogBlock("09-09-1995", "30 (default)", expected::KilledLine("MAIL12.DAT", "03-07-95", 186),
                "1/4") +
           "\x1A" + "ed this run\r\n\x1A",
       kTitle + "09-09-1995 03:00:01     30 default           1      4  09-09-1995 03:00:02\n" +
           "  (1 line skipped: not in a run's block)\n"},
      {"a stopped run",
       {"--history"},
       kFirst + kStopped + kSecond,
       kTitle + kFirstRow + "12-24-2026 03:00:01     30 default           1      ?  stopped\n" +
           kSecondRow},
      {"the last run running or stopped",
       {"--history"},
       kSecond + kStopped,
       kTitle + kSecondRow +
           "12-24-2026 03:00:01     30 default           1      ?  running or stopped\n"},
      {"a torn tail",
       {"--history"},
       kSecond + expected::HeaderLine("12-24-2026 @ 03:00:01").substr(0, 25),
       kTitle + kSecondRow + "  (1 line skipped: not in a run's block)\n"},
      {"a log cut by copytruncate",
       {"--history"},
       kFirst.substr(100) + kSecond,
       kTitle + "  (4 lines skipped: not in a run's block)\n" + kSecondRow},
      {"foreign lines, code page 437 among them",
       {"--history"},
       "\xC4\xC4 notes \x9B[2J\r\n" + kFirst + "\r\n" + kSecond,
       kTitle + "  (1 line skipped: not in a run's block)\n" + kFirstRow +
           "  (1 line skipped: not in a run's block)\n" + kSecondRow},
      {"an empty log", {"--history"}, "", kTitle + "  (no run is logged)\n"},
      {"-n and -k beside it, and -C",
       {"-nk", "--history", "-C", "."},
       kSecond,
       kTitle + kSecondRow},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    dir.Write("TideWell.Log", c.log);
    // Older than both 14 and 30 days, so a command that pruned as well as showing the history
    // would delete it.
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, 0) << c.what << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    // Showing the history may not add a block or take away an end-of-file mark.
    EXPECT_EQ(dir.Read("TideWell.Log"), c.log) << c.what;
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
  }
}

// --history=N reads the log backwards from its end, in pieces, for where its
// last runs begin: the real file's seeks give what the reader gives when
// fed the whole log from its start.
TEST(History, TheLastRunsOfALongLogAsReadFromItsStart) {
  std::string log;
  for (int night = 0; night < 3000; ++night) {
    // The day runs from 10 to 27, two digits throughout, and comes round again every 18 nights: a
    // date does not tell which run it is.
    const std::string date = "12-" + std::to_string(10 + night % 18) + "-2026";
    // From night 3 on, every seventh night has a foreign line before its block, with an
    // end-of-file mark in mid-log that must not end the reading.
    if (night % 7 == 3) log += "\xC4\xC4 foreign \x1A\r\n";
    // Nights 5, 16, 27 and so on are stopped runs. Night 38 is the first with a foreign line in
    // front as well, so blocks of unlike length and form lie where the backward search looks for a
    // start.
    log += night % 11 == 5 ? expected::BlockStart(date + " @ 03:00:01", "30 (default)")
                           : LogBlock(date, "30 (default)",
                                      expected::KilledLine("MAIL1.DAT", "11-20-2026", 32), "1/9");
  }
  // A torn header of one more run, the first thing met when reading from the end.
  log += expected::HeaderLine("12-30-2026 @ 03:00:01").substr(0, 30);
  // The log holds 3000 block starts: 2999 leaves out one, 3000 takes them all and 5000 asks for
  // more than there are.
  for (const int runs : {1, 2, 3, 7, 400, 2999, 3000, 5000}) {
    // Given the same limit as the binary, but the whole log at once and from the front; Finish
    // comes before the text is made.
    RunHistoryReader reader(runs);
    reader.Feed(log);
    reader.Finish();
    ScratchDir dir;
    dir.Write("TideWell.Log", log);
    const RunResult run = dir.Run({"--history=" + std::to_string(runs)});
    EXPECT_EQ(run.status, 0) << runs << run.err;
    EXPECT_EQ(run.out, RunHistoryText(reader)) << "the last " << runs;
  }
}

TEST(History, ReadsALogThatARunHolds) {
  ScratchDir dir;
  dir.Write("TideWell.Log", kSecond + kStopped);
  const int held = open(dir.At("TideWell.Log").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // A flock belongs to this open of the file, so a binary that asked for a lock of its own would
  // wait here or be refused.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = dir.Run({"--history"});
  // Closing gives up the lock, so it comes after the run has ended.
  close(held);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kTitle + kSecondRow +
                         "12-24-2026 03:00:01     30 default           1      ?  running or "
                         "stopped\n");
}

// Status 1 is for a log that cannot be had, 2 for a misused command line. The case with days has
// no log either, yet gets the message about the days: the words are checked before the log is
// looked for.
TEST(History, ALogMissingOrUnreadable) {
  enum class Plant { kNothing, kFifo, kLink };
  static const struct Case {
    const char* what;
    Plant plant;
    std::vector<std::string> arguments;
    const char* err;
    int status;
  } kCases[] = {
      {"missing",
       Plant::kNothing,
       {"--history"},
       "tidewell: TideWell.Log: not found; no run has been logged in this directory\n",
       1},
      {"a FIFO",
       Plant::kFifo,
       {"--history"},
       "tidewell: TideWell.Log: cannot be read (not a regular file (a FIFO, device or "
       "socket))\n",
       1},
      {"a symbolic link",
       Plant::kLink,
       {"--history"},
       "tidewell: TideWell.Log: cannot be read (Too many levels of symbolic links)\n",
       1},
      {"days beside it",
       Plant::kNothing,
       {"--history", "14"},
       "tidewell: --history shows the logged runs and takes no days: '14'; see 'tidewell "
       "--help'\n",
       2},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    // A good log under another name: had the link been followed, a row would be on standard
    // output, which must stay empty.
    dir.Write("target", kSecond);
    // Planted where the log goes: never waited on, never followed.
    if (c.plant == Plant::kFifo) {
      // Opening a FIFO to read waits for a writer unless told not to, and none ever comes here.
      ASSERT_EQ(mkfifo(dir.At("TideWell.Log").c_str(), 0644), 0);
    } else if (c.plant == Plant::kLink) {
      // The link's target is relative and so lies in the same directory; the error text is the
      // system's for ELOOP, as an open that refuses links gives.
      ASSERT_EQ(symlink("target", dir.At("TideWell.Log").c_str()), 0);
    }
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(dir.Read("target"), kSecond) << c.what;
  }
}

// As an account that may not read it; root reads every file.
TEST(History, ALogTheAccountMayNotRead) {
  if (!OnPath("setpriv") || geteuid() != 0) {
    GTEST_SKIP() << "needs root and setpriv";
  }
  ScratchDir dir;
  // The other account must be able to enter the directory, or the refusal would be the directory's
  // and not the log's.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.Write("TideWell.Log", kSecond);
  ASSERT_EQ(chmod(dir.At("TideWell.Log").c_str(), 0600), 0);
  ScratchDir::RunOptions options;
  options.arguments = {"--history"};
  options.wrapper = kAsNobody;
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tidewell: TideWell.Log: cannot be read (Permission denied)\n");
}

TEST(Verbose, EachDeletedFileOnTheScreenAsItsLogLineReads) {
  // With the default of 30 days the files of 100 and 40 days go and the one of 3 stays: 2 of 3.
  for (const bool verbose : {true, false}) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL22.DAT", 40);
    dir.WriteDatedDaysAgo("MAIL3.DAT", 3);
    const RunResult run =
        dir.Run(verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    // One string serves for the screen and for the log, which is what makes them agree to the
    // byte.
    const std::string deletions = Killed("MAIL1.DAT", 100) + Killed("MAIL22.DAT", 40);
    EXPECT_EQ(run.out, verbose ? expected::kBanner + "Analyzing Mail Files : 3 \r\n" + deletions +
                                     "Finis\r\n"
                               : Screen(3));
    // The log is the same with and without -v; its times are masked, as they come from the real
    // clock.
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), Block("30 (default)", deletions, 2, 3));
  }
}

}  // namespace
}  // namespace tidewell::testing
