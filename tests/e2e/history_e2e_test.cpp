// The real binary's --history on logs of every form, byte for byte, beside a
// run that holds the log, and on logs it cannot read; across the files that
// the shipped logrotate example makes, and rotated files it cannot read;
// and -v's screen.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/history_logs.h"
#include "driver/run_history.h"
#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "gzip_bytes.h"

namespace tidewell::testing {
namespace {

using history_logs::kFirstRow;
using history_logs::kSecondRow;
using history_logs::kTitle;
// Named apart from the Block that the last test calls, which takes a retention, the deletion lines
// and two counts. This one takes a date, a retention, the killed lines and the counts as text,
// such as "1/9".
const auto LogBlock = history_logs::Block;
const std::string& kFirst = history_logs::kFirstBlock;
const std::string& kSecond = history_logs::kSecondBlock;
// A block with its start and one killed line but no ending. Its row shows "?" for the count that
// the ending would give, and its state depends on what follows: "stopped" when another block comes
// after it, "running or stopped" when it is the last in the log.
const std::string kStopped = expected::BlockStart("12-24-2026 @ 03:00:01", "30 (default)") +
                             expected::KilledLine("MAIL1.DAT", "11-20-2026", 34);

TEST(History, EveryFormOfTheLogByteForByte) {
  static const struct Case {
    const char* what;
    std::vector<std::string> arguments;
    // The end-of-file mark in the DOS case is a literal of its own, joined with +, because a hex
    // escape takes every hex digit after it: written in one literal, the "ed" of the old bytes
    // would become part of the escape.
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
       kTitle +
           "09-09-1995 03:00:01     30 default           1      4     0  09-09-1995 03:00:02\n" +
           "  (1 line skipped: not in a run's block)\n"},
      {"a stopped run",
       {"--history"},
       kFirst + kStopped + kSecond,
       kTitle + kFirstRow +
           "12-24-2026 03:00:01     30 default           1      ?     0  stopped\n" + kSecondRow},
      {"the last run running or stopped",
       {"--history"},
       kSecond + kStopped,
       kTitle + kSecondRow +
           "12-24-2026 03:00:01     30 default           1      ?     0  running or stopped\n"},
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
  // MAIL1.DAT is 100 days old, far past the default of 30, so an ordinary run would remove it.
  // That it stays, and that the log reads back byte for byte, shows that --history neither deletes
  // nor logs, even with -n and -k beside it.
  for (const Case& c : kCases) {
    ScratchDir dir;
    dir.Write("TideWell.Log", c.log);
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, 0) << c.what << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(dir.Read("TideWell.Log"), c.log) << c.what;
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
  }
}

// --history=N reads the log backwards from its end, in pieces, for where its
// last runs begin: the real file's seeks give what the reader gives when
// fed the whole log from its start.
TEST(History, TheLastRunsOfALongLogAsReadFromItsStart) {
  std::string log;
  // Mixes what a backward search can trip over: a foreign line with an end-of-file mark inside it
  // on every seventh night, and a block without an ending on every eleventh. Night 38 has both (38
  // % 7 is 3, 38 % 11 is 5), so a foreign line stands right before an unfinished block. The dates
  // run from the 10th to the 27th and repeat, so a date alone does not tell one run from another.
  for (int night = 0; night < 3000; ++night) {
    const std::string date = "12-" + std::to_string(10 + night % 18) + "-2026";
    if (night % 7 == 3) log += "\xC4\xC4 foreign \x1A\r\n";
    log += night % 11 == 5 ? expected::BlockStart(date + " @ 03:00:01", "30 (default)")
                           : LogBlock(date, "30 (default)",
                                      expected::KilledLine("MAIL1.DAT", "11-20-2026", 32), "1/9");
  }
  // Half a header at the very end, so that the log does not end at a block's border and the search
  // from the end meets a piece that is no run.
  log += expected::HeaderLine("12-30-2026 @ 03:00:01").substr(0, 30);
  // The log holds 3000 blocks: 2999 leaves out just the first, 3000 takes them all, and 5000 asks
  // for more than there are and must end cleanly at the log's start.
  for (const int runs : {1, 2, 3, 7, 400, 2999, 3000, 5000}) {
    // The expected text comes from the reader itself, fed the whole log from its start in this
    // process. The test therefore compares two ways of reaching the last runs; the wording of the
    // rows is pinned by the literal texts of the test above.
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
  // The lock belongs to this open of the file, so it would conflict with one that the binary took
  // through an open of its own. A --history that asked for the lock would hang or fail here
  // instead of printing its rows.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = dir.Run({"--history"});
  close(held);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kTitle + kSecondRow +
                         "12-24-2026 03:00:01     30 default           1      ?     0  running or "
                         "stopped\n");
}

TEST(History, ALogMissingOrUnreadable) {
  enum class Plant { kNothing, kFifo, kLink };
  static const struct Case {
    const char* what;
    // kNothing leaves the directory without a log. The case with days beside --history uses it
    // too: the complaint there is about the arguments, with status 2, and not about the missing
    // log, so the arguments are judged first.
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
    // A good log under another name. If the symbolic link were followed, the run would print its
    // row and end with 0, so the empty output and status 1 prove the refusal. It is read back at
    // the end to show that nothing wrote through the link.
    dir.Write("target", kSecond);
    // Planted where the log goes: never waited on, never followed.
    if (c.plant == Plant::kFifo) {
      // Nobody opens the FIFO's other end, so a plain blocking open for reading would never return
      // and the test would hang here.
      ASSERT_EQ(mkfifo(dir.At("TideWell.Log").c_str(), 0644), 0);
    } else if (c.plant == Plant::kLink) {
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
  // The other account must be able to enter the directory, so that the refusal comes from the
  // log's own mode, 0600, and not from the directory above it.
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

// A run that removed nothing: no killed line, and "0/10" turns into the 0 and the 10 of its row.
const std::string kThird = LogBlock("12-24-2026", "7 (from commandline)", "", "0/10");
const std::string kThirdRow =
    "12-24-2026 03:00:01      7 commandline       0     10     0  12-24-2026 03:00:02\n";

// The shipped example, its directory and account made the test's: the
// files it makes, as it makes them.
TEST(History, AcrossTheLogsThatTheShippedLogrotateExampleMakes) {
  if (!OnPath("logrotate")) {
    GTEST_SKIP() << "logrotate is not installed; the rotated logs it makes are not read";
  }
  ScratchDir dir;
  ScratchDir config_dir;
  // Both lookups return storage that the C library owns and may overwrite at the next such call,
  // so the names are copied into the configuration below before anything else asks for an account.
  const passwd* account = getpwuid(geteuid());
  const group* group = getgrgid(getegid());
  ASSERT_NE(account, nullptr);
  ASSERT_NE(group, nullptr);
  std::string config = ReadWholeFile(std::string(TIDEWELL_SOURCE_DIR) + "/doc/examples/logrotate");
  const std::string entry = "/srv/brix/mail/TideWell.Log {";
  // This has to come before the replace, which throws when it is given npos as its position.
  ASSERT_NE(config.find(entry), std::string::npos) << "the example names no log to point elsewhere";
  config.replace(config.find(entry), entry.size(), dir.At("TideWell.Log") + " {");
  // The leading newline ties the match to the start of a line, and $1 keeps the indentation and
  // the word "su"; only the account and group after it change, up to the line's end. The rotation
  // then runs as the test's own account.
  config = std::regex_replace(config, std::regex("\n([ \t]*su) [^\n]*"),
                              "\n$1 " + std::string(account->pw_name) + " " + group->gr_name);
  config_dir.Write("config", config);
  // -f rotates whether or not a rotation is due, and -s keeps logrotate's record out of the
  // system's own. State and configuration live in a second directory, so that the listing below
  // holds only the mail file and the logs.
  const std::string rotate =
      "logrotate -f -s " + Quoted(config_dir.At("state")) + " " + Quoted(config_dir.At("config"));

  // A run's block, a rotation, the next run's new log: three times.
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  // Each rotation shifts the older files up by one. After the third, kThird is in TideWell.Log.1,
  // still plain, kSecond in TideWell.Log.2.gz and kFirst in TideWell.Log.3.gz. The rows must come
  // out the other way round, from the highest number down.
  for (const std::string& block : {kFirst, kSecond, kThird}) {
    dir.Write("TideWell.Log", block);
    const ToolRun rotation = RunTool(rotate);
    ASSERT_EQ(rotation.status, 0) << rotation.output;
  }
  dir.Write("TideWell.Log", "");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL1.DAT", "TideWell.Log", "TideWell.Log.1",
                                                   "TideWell.Log.2.gz", "TideWell.Log.3.gz"}));
  static const struct Case {
    std::vector<std::string> arguments;
    std::string out;
  } kCases[] = {
      {{"--history"}, kTitle + kFirstRow + kSecondRow + kThirdRow},
      {{"--history=2"}, kTitle + kSecondRow + kThirdRow},
      {{"--history=1"}, kTitle + kThirdRow},
  };
  const std::vector<std::string> before = dir.Names();
  // The pass with the log in place has to come first, since the unlink is not undone. The log is
  // empty there, so both passes expect the same rows. A missing log is an error only when no
  // rotated one stands beside it.
  for (const bool log_there : {true, false}) {
    // The log rotated away, and no run since.
    if (!log_there) {
      ASSERT_EQ(unlink(dir.At("TideWell.Log").c_str()), 0);
    }
    for (const Case& c : kCases) {
      const RunResult run = dir.Run(c.arguments);
      EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
      EXPECT_EQ(run.out, c.out) << c.arguments[0] << (log_there ? "" : ", the log rotated away");
      EXPECT_EQ(run.err, "") << c.arguments[0];
    }
  }
  EXPECT_EQ(dir.Read("TideWell.Log.1"), kThird);
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
}

TEST(History, RotatedLogsMadeWithZlib) {
  using testing::Gzip;
  const std::string good = Gzip(kFirst);
  static const struct Case {
    const char* what;
    // Names and contents, written as they stand. The damaged case drops 6 of the 8 bytes that end
    // a gzip file (a checksum and a length): the compressed text is whole, yet the file is refused
    // and not even the readable log's row is printed. In the last case, --history=3 needs more
    // than the one run in TideWell.Log, so the bad file has to be read.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {"rotated logs alone",
       {{"TideWell.Log.1", kSecond}, {"TideWell.Log.2.gz", good}},
       {"--history"},
       0,
       kTitle + kFirstRow + kSecondRow,
       ""},
      {"rotated logs and a new log",
       {{"TideWell.Log", kThird}, {"TideWell.Log.1", kSecond}, {"TideWell.Log.2.gz", good}},
       {"--history"},
       0,
       kTitle + kFirstRow + kSecondRow + kThirdRow,
       ""},
      {"an empty new log",
       {{"TideWell.Log", ""}, {"TideWell.Log.1", kSecond}, {"TideWell.Log.2.gz", good}},
       {"--history"},
       0,
       kTitle + kFirstRow + kSecondRow,
       ""},
      {"--history=2 across two files",
       {{"TideWell.Log", kThird}, {"TideWell.Log.1", kFirst + kSecond}},
       {"--history=2"},
       0,
       kTitle + kSecondRow + kThirdRow,
       ""},
      {"--history=2 across a compressed one",
       {{"TideWell.Log.1", kThird}, {"TideWell.Log.2.gz", Gzip(kFirst + kSecond)}},
       {"--history=2"},
       0,
       kTitle + kSecondRow + kThirdRow,
       ""},
      {"in other capitals",
       {{"TIDEWELL.LOG.1", kSecond}, {"TIDEWELL.LOG.2.GZ", good}},
       {"--history"},
       0,
       kTitle + kFirstRow + kSecondRow,
       ""},
      {"a damaged compressed one",
       {{"TideWell.Log", kThird}, {"TideWell.Log.2.gz", good.substr(0, good.size() - 6)}},
       {"--history"},
       1,
       "",
       "tidewell: TideWell.Log.2.gz: cannot be read (damaged compressed data: unexpected end of "
       "file)\n"},
      {"one that is no gzip file",
       {{"TideWell.Log", kThird}, {"TideWell.Log.2.gz", kFirst}},
       {"--history=3"},
       1,
       "",
       "tidewell: TideWell.Log.2.gz: cannot be read (damaged compressed data: incorrect header "
       "check)\n"},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    // Reading a compressed log must leave it as it was: not unpacked in place, renamed or
    // rewritten.
    for (const auto& [name, content] : c.files) EXPECT_EQ(dir.Read(name), content) << c.what;
  }
}

// Planted under a rotated log's name by whoever may write the directory:
// refused, as the log would be, never followed, never waited on.
TEST(History, ARotatedNameThatIsALinkOrAFifo) {
  using testing::Gzip;
  enum class Plant { kLink, kFifo };
  static const struct Case {
    const char* what;
    Plant plant;
    const char* name;
    const char* err;
  } kCases[] = {
      {"TideWell.Log.1 a symbolic link", Plant::kLink, "TideWell.Log.1",
       "tidewell: TideWell.Log.1: cannot be read (Too many levels of symbolic links)\n"},
      {"a compressed name a symbolic link", Plant::kLink, "TideWell.Log.2.gz",
       "tidewell: TideWell.Log.2.gz: cannot be read (Too many levels of symbolic links)\n"},
      {"TideWell.Log.1 a FIFO", Plant::kFifo, "TideWell.Log.1",
       "tidewell: TideWell.Log.1: cannot be read (not a regular file (a FIFO, device or "
       "socket))\n"},
      {"a compressed name a FIFO", Plant::kFifo, "TideWell.Log.3.gz",
       "tidewell: TideWell.Log.3.gz: cannot be read (not a regular file (a FIFO, device or "
       "socket))\n"},
  };
  for (const Case& c : kCases) {
    // Both ways of reading are tried. The three good logs hold one run each, so a request for nine
    // cannot be met before the planted name is reached, whichever number it has.
    for (const std::string& history : {std::string("--history"), std::string("--history=9")}) {
      ScratchDir dir;
      dir.Write("TideWell.Log", kThird);
      dir.Write("TideWell.Log.1", kSecond);
      dir.Write("TideWell.Log.2.gz", Gzip(kFirst));
      dir.Write("target", kFirst);
      // The name must be free, as symlink and mkfifo fail on one that exists. ENOENT is expected
      // for TideWell.Log.3.gz, which was not written above.
      ASSERT_EQ(unlink(dir.At(c.name).c_str()) == 0 || errno == ENOENT, true);
      if (c.plant == Plant::kLink) {
        ASSERT_EQ(symlink("target", dir.At(c.name).c_str()), 0);
      } else {
        ASSERT_EQ(mkfifo(dir.At(c.name).c_str(), 0644), 0);
      }
      const RunResult run = dir.Run({history});
      EXPECT_EQ(run.status, 1) << c.what << ", " << history;
      // The other logs are readable, but no part of the history is shown when one file is refused.
      EXPECT_EQ(run.out, "") << c.what << ", " << history;
      EXPECT_EQ(run.err, c.err) << c.what << ", " << history;
      EXPECT_EQ(dir.Read("target"), kFirst) << c.what;
    }
  }
}

TEST(Verbose, EachDeletedFileOnTheScreenAsItsLogLineReads) {
  // With the default of 30 days, the files of 100 and 40 days go and the one of 3 days stays: 2
  // removed of 3 analyzed, the counts expected in the log. Without -v the screen has the plain
  // form for three files.
  for (const bool verbose : {true, false}) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL22.DAT", 40);
    dir.WriteDatedDaysAgo("MAIL3.DAT", 3);
    const RunResult run =
        dir.Run(verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    // One string serves for the screen and for the log, so a difference between the two fails the
    // test. Only the log's clock times are masked, as they change from run to run; the log must be
    // the same with -v and without it.
    const std::string deletions = Killed("MAIL1.DAT", 100) + Killed("MAIL22.DAT", 40);
    EXPECT_EQ(run.out, verbose ? expected::kBanner + "Analyzing Mail Files : 3 \r\n" + deletions +
                                     "Finis\r\n"
                               : Screen(3));
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), Block("30 (default)", deletions, 2, 3));
  }
}

}  // namespace
}  // namespace tidewell::testing
