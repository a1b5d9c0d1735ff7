// The run of --history over the fake platform: the log and its rotated
// files (plain and compressed), the last runs read from their tails, and
// what stops it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "driver/run_history.h"
#include "expected_log.h"
#include "fake_platform.h"
#include "gzip_bytes.h"
#include "history_logs.h"

namespace tidewell {
namespace {

using expected::EndLine;
using expected::HeaderLine;
using expected::RetentionLine;
using expected::TotalLine;
using history_logs::Block;
using history_logs::kFirstBlock;
using history_logs::kFirstRow;
using history_logs::kKilled;
using history_logs::kKilledDos;
using history_logs::kSecondBlock;
using history_logs::kSecondRow;
using history_logs::kSeparator;
using history_logs::kTitle;
using history_logs::Read;

// Runs the whole driver against an in-memory platform, so each test checks the exit status and the
// exact text written to console and errors. A test builds one with its command line, stages files,
// piece sizes and failures on the platform, calls Go, and then compares what the platform
// recorded. Everything must be staged before Go, which runs the driver to its end. The expected
// text is either written out by hand, which pins the layout, or made by feeding the same bytes to
// the history reader, which pins that reading from the tail and reading from the start agree.
struct HistoryRun {
  FakePlatform platform;
  // The tests expect 0, 1 or 2, so a test that checks the status without calling Go fails instead
  // of passing by chance.
  int status = -1;
  explicit HistoryRun(std::vector<std::string> arguments) {
    platform.arguments = std::move(arguments);
  }
  // Returns the object itself so that a test can run and check the status in one expression,
  // run.Go().status. The console and the errors are compared in later statements, once the run has
  // filled them.
  HistoryRun& Go() {
    status = RunDriver(platform);
    return *this;
  }
};

// Logs of every form the reader takes, with enough runs that --history=N
// reads only their tails: each is shown the same as read forwards whole.
std::vector<std::pair<std::string, std::string>> TailCases() {
  const std::string& first = kFirstBlock;
  const std::string& second = kSecondBlock;
  const std::string header = HeaderLine("12-24-2026 @ 03:00:01");
  // Two deletions and then neither a total nor an end line: the block of a run that was cut off,
  // or of one still at work.
  const std::string stopped = header + RetentionLine("30 (default)") + kKilled + kKilled;
  std::string many;
  // The blocks differ in length on purpose: day % 4 gives a line of zero to three x, and every
  // third day has a foreign line before it. Line ends thus fall at changing places within the
  // pieces read. Day 5, for example, is "11-05-2026" with one x and no foreign line; day 6 has two
  // x and follows one.
  for (int day = 1; day <= 28; ++day) {
    many += (day % 3 == 0 ? "foreign\r\n" : "") +
            Block("11-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-2026",
                  "30 (default)", std::string(static_cast<size_t>(day % 4), 'x') + "\r\n", "0/1");
  }
  // A header with marks inside, and one ended by a CR more than its own.
  const std::string marked_header =
      header.substr(0, 5) + "\x1A\x1A" + header.substr(5, 30) + "\x1A" + header.substr(35);
  // Drops the header's own CR LF and puts CR CR LF in its place, so a reader that strips just one
  // CR is left with another at the end of the line.
  const std::string header_two_crs = header.substr(0, header.size() - 2) + "\r\r\n";
  // The names say what is odd in each log. Most put the oddity near the end or between blocks,
  // where a backward search for a run's header could stop too early or too late. No expected
  // output is given here: the tests get it by reading the same bytes forwards, so a new case needs
  // only a name and its bytes.
  return {
      {"this program's blocks", first + second + first + second},
      {"the DOS program's, with its end-of-file mark",
       first + Block("09-09-1995", "30 (default)", kKilledDos, "1/4") + "\x1A"},
      {"a DOS block written over a mark, old bytes left behind it",
       second + first + "\x1A" + EndLine("01-01-1996 @ 03:00:02").substr(0, 25)},
      {"stopped runs", stopped + first + stopped + stopped + second},
      {"the last block still growing", first + second + stopped},
      {"a header alone at the end", first + second + header},
      {"a torn last line", first + second + header.substr(0, 25)},
      {"a last header without its line end", first + second + header.substr(0, header.size() - 2)},
      {"a last header without its LF", first + second + header.substr(0, header.size() - 1)},
      {"cut by copytruncate", kKilled + TotalLine(1, 12) + kSeparator + first + second},
      {"cut in the middle of a line", "ys Old\r\n" + second + first},
      {"foreign lines between and in blocks", "rotated by hand\r\n" + first + "\r\n" + header +
                                                  "- Killed by an editor\r\n" + TotalLine(0, 11) +
                                                  "\r\n\r\n" + second + "after\r\n"},
      {"lines ended by LF alone, the separator in UTF-8",
       expected::UnixLineEnds(first + second + first) + expected::kSeparatorUtf8 + "\n" +
           expected::UnixLineEnds(second)},
      {"code page 437 bytes", "\xC4\xC4\xFE \x9B[2J \xE0\r\n" + first + "\xE0\xE0\r\n" + second},
      {"a line longer than any of a run's",
       first + std::string(100000, 'x') + "\r\n" + second + std::string(300, 'y') + header},
      {"a header of 300 marks and more",
       first + std::string(300, '\x1A') + header + second + marked_header + second},
      {"headers with marks inside, and one with two CRs",
       first + marked_header + second + header_two_crs + marked_header},
      {"lines of marks alone", first + "\x1A\x1A\r\n\x1A\n" + second + "\x1A"},
      {"separators astray", kSeparator + first + kSeparator + kSeparator + second},
      {"many runs, foreign lines among them", many},
      {"a log longer than the pieces read backwards",
       std::string(200000, '\n') + many + std::string(70000, 'z') + "\n" + many},
      {"the runs in a log longer than the look backwards",
       many + std::string(5 * 1024 * 1024, '\n') + first},
  };
}

// Checks that two ways of reading agree: the driver, which looks for the last runs from the end of
// the log, must print what a forward reading of all of it gives.
TEST(RunHistory, TheLastRunsFromTheTailAsFromTheStart) {
  for (const auto& [what, log] : TailCases()) {
    // The small counts end within a log or just past its first run. 40 is more than the 28 runs of
    // the long list, so there the search reaches the start, but less than the 56 in the case that
    // holds the list twice.
    for (const int64_t runs : {1, 2, 3, 5, 40}) {
      // Worked out once for each count, outside the loop over pieces, since the size of the reads
      // must have no effect on what is shown.
      const std::string whole = Read(log, size_t{1} << 20, runs);
      // Pieces of one to seven bytes split CR from LF, and marks from the line they stand in,
      // between two reads; 1 MiB takes every log here but the one with 5 MiB of empty lines in a
      // single piece. The small sizes are left out for logs over 100000 bytes, which includes the
      // case with 100000 x, as its blocks add to that.
      for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{43}, size_t{44},
                                 size_t{4096}, size_t{1} << 20}) {
        // A read a byte at a time of a long log takes long: the long ones
        // are read in larger pieces.
        if (piece < 43 && log.size() > 100000) continue;
        // A new platform for every combination, so that no console text or file is carried over
        // from the one before.
        HistoryRun run({"--history=" + std::to_string(runs)});
        run.platform.AddFile("TideWell.Log", 2026, 12, 24).content = log;
        run.platform.read_piece = piece;
        EXPECT_EQ(run.Go().status, 0) << what;
        EXPECT_EQ(run.platform.console, whole)
            << what << ", the last " << runs << ", in pieces of " << piece;
      }
    }
  }
}

// The tail's start is looked for backwards while another run appends. What was found before an
// append must still hold after it, and the bytes that came in meanwhile must be shown as well.
TEST(RunHistory, TheLastRunsOfALogThatGrowsAsItIsRead) {
  // Ends after the first 20 bytes of a fourth header. The first piece of growth starts at byte 20
  // of the same header, so the two join into one whole line.
  const std::string log = Block("12-20-2026", "30 (default)", kKilled, "1/12") +
                          Block("12-21-2026", "30 (default)", "", "0/11") +
                          Block("12-22-2026", "30 (default)", "", "0/11") +
                          HeaderLine("12-23-2026 @ 03:00:01").substr(0, 20);
  // The run that appends ends its header line, writes its block and
  // another run's, a piece at each read.
  const std::vector<std::string> growth = {
      HeaderLine("12-23-2026 @ 03:00:01").substr(20) + RetentionLine("30 (default)"), kKilled,
      TotalLine(1, 9) + EndLine("12-23-2026 @ 03:00:02") + kSeparator,
      Block("12-24-2026", "14 (from commandline)", "", "0/3")};
  for (const int64_t runs : {1, 2, 4}) {
    // Moves the start of the growth through the reads, so that it falls in the backward search in
    // some rounds and in the forward reading in others.
    for (int first_read = 1; first_read <= 12; ++first_read) {
      HistoryRun run({"--history=" + std::to_string(runs)});
      run.platform.AddFile("TideWell.Log", 2026, 12, 24).content = log;
      // Small enough that the log takes many reads, which gives the growth many places to fall
      // between them.
      run.platform.read_piece = 40;
      for (size_t i = 0; i < growth.size(); ++i) {
        // The pieces come three reads apart: with first_read 2 they are appended before reads 2,
        // 5, 8 and 11. The expected text below is made from the file's content after the run, so
        // it holds however many of them were reached.
        run.platform.appended_before_read[first_read + 3 * static_cast<int>(i)] = growth[i];
      }
      EXPECT_EQ(run.Go().status, 0);
      // As the log stood when its end was read.
      EXPECT_EQ(run.platform.console, Read(run.platform.Content("TideWell.Log"), 1 << 20, runs))
          << "the last " << runs << ", growing from read " << first_read;
    }
  }
}

// A last line of a header's form, without its line end, that the run
// appending to it makes a line of another form: no start of the tail.
TEST(RunHistory, TheLastRunsWhenATornHeaderGrowsIntoAnotherLine) {
  // The log ends with this header without its CR LF. While it stands so, it has the form of a
  // run's start; once " and more" is appended, the line is foreign and the last run is the block
  // of 12-22. A tail that began at the torn line would then lose that block.
  const std::string header = HeaderLine("12-24-2026 @ 03:00:01");
  const std::string log = Block("12-21-2026", "30 (default)", "", "0/11") + "foreign\r\n" +
                          Block("12-22-2026", "30 (default)", "", "0/11") +
                          header.substr(0, header.size() - 2);
  // The append is tried before each of the first six reads, so that it comes both before and after
  // the search has met the torn header.
  for (int read = 1; read <= 6; ++read) {
    HistoryRun run({"--history=1"});
    run.platform.AddFile("TideWell.Log", 2026, 12, 24).content = log;
    run.platform.read_piece = 64;
    run.platform.appended_before_read[read] = " and more\r\n";
    EXPECT_EQ(run.Go().status, 0);
    EXPECT_EQ(run.platform.console, Read(run.platform.Content("TideWell.Log"), 1 << 20, 1))
        << "grown before read " << read;
  }
}

// Bounds the cost and not just the output: the numbers of seeks and reads stay the same however
// many older runs the log holds.
TEST(RunHistory, TheLastRunsReadFromTheTailAlone) {
  std::string log;
  // The blocks are all alike, so the output alone could not tell which of them were read. That is
  // what the call counts below are for.
  for (int i = 0; i < 10000; ++i) log += Block("12-22-2026", "30 (default)", kKilled, "1/12");
  HistoryRun run({"--history=3"});
  run.platform.AddFile("TideWell.Log", 2026, 12, 24).content = log;
  // Large pieces keep the platform from cutting the reads short, so the count reflects how much
  // the reader asks for and not how little it is given.
  run.platform.read_piece = 1 << 20;
  EXPECT_EQ(run.Go().status, 0);
  EXPECT_EQ(run.platform.console, Read(log, 1 << 20, 3));
  // One piece backwards from the end, and the rest of it forwards.
  EXPECT_EQ(run.platform.calls[FakePlatform::Call::kSeek], 2);
  EXPECT_EQ(run.platform.calls[FakePlatform::Call::kRead], 3);
}

// The cases follow the steps of a tail reading in order: asking for the size, seeking and reading
// backwards, then seeking and reading forwards. A failure at any of them ends in the same message
// and status.
TEST(RunHistory, ALogWhoseTailCannotBeRead) {
  static const struct Case {
    FakePlatform::Call call;
    // Which call of that kind fails, counted from 1: kSeek with 2 is the seek that starts the
    // forward reading.
    int position;
  } kCases[] = {
      {FakePlatform::Call::kReadingSize, 1}, {FakePlatform::Call::kSeek, 1},
      {FakePlatform::Call::kRead, 1},        {FakePlatform::Call::kSeek, 2},
      {FakePlatform::Call::kRead, 2},
  };
  for (const Case& c : kCases) {
    HistoryRun run({"--history=1"});
    run.platform.AddFile("TideWell.Log", 2026, 12, 23).content =
        Block("12-22-2026", "30 (default)", "", "0/11") +
        Block("12-23-2026", "30 (default)", "", "0/11");
    run.platform.Fail(c.call, c.position, DosError::kGeneralFailure);
    EXPECT_EQ(run.Go().status, 1) << static_cast<int>(c.call) << " " << c.position;
    EXPECT_EQ(run.platform.errors, "tidewell: TideWell.Log: cannot be read (Input/output error)\n")
        << static_cast<int>(c.call) << " " << c.position;
    // Holds for the last case too, where the backward search has already succeeded: nothing is
    // printed before the reading is complete.
    EXPECT_EQ(run.platform.console, "");
  }
}

// Viewing the history must leave the directory as it was: the log keeps its bytes, nothing is
// removed, and the one directory entered is the one given with -C.
TEST(RunHistory, ReadsTheLogInPiecesConfinedAndChangesNothing) {
  HistoryRun run({"--history", "-C", "mail"});
  const std::string log = Block("12-23-2026", "30 (default)", "", "0/11");
  run.platform.AddFile("TideWell.Log", 2026, 12, 23).content = log;
  // An old data file beside the log, so that the check for removed files has something that could
  // have been removed.
  run.platform.AddFile("MAIL1.DAT", 2020, 1, 1);
  // Five bytes are shorter than any field of a date, time and line together, so each line of the
  // block has to be put together from several reads.
  run.platform.read_piece = 5;
  run.Go();
  EXPECT_EQ(run.status, 0);
  // Shows how a block becomes a row: "30 (default)" loses its brackets, "0/11" becomes the columns
  // 0 and 11, and the start and end times stand at either side.
  EXPECT_EQ(
      run.platform.console,
      kTitle +
          "12-23-2026 03:00:01     30 default           0     11     0  12-23-2026 03:00:02\n");
  EXPECT_EQ(run.platform.errors, "");
  EXPECT_EQ(run.platform.entered, std::vector<std::string>{"mail"});
  EXPECT_EQ(run.platform.confinements, std::vector<bool>{false});
  EXPECT_EQ(run.platform.Content("TideWell.Log"), log);
  EXPECT_TRUE(run.platform.removed.empty());
  EXPECT_EQ(run.platform.opens_unconfined, 0);
  EXPECT_EQ(run.platform.read_opens, 0);
}

// The log is found whatever the capitals of its name, and this without the Windows conventions,
// which the test leaves unset.
TEST(RunHistory, ALogOfAnotherCase) {
  HistoryRun run({"--history"});
  run.platform.AddFile("TIDEWELL.LOG", 2026, 12, 23).content =
      Block("12-23-2026", "30 (default)", "", "0/11");
  EXPECT_EQ(run.Go().status, 0);
  EXPECT_EQ(
      run.platform.console,
      kTitle +
          "12-23-2026 03:00:01     30 default           0     11     0  12-23-2026 03:00:02\n");
}

// Tells the two kinds of failure apart by status: 2 for a command line that is wrong in itself, 1
// for a proper one that could not be carried out.
TEST(RunHistory, WhatStopsIt) {
  static const struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* errors;
  } kCases[] = {
      {"no log",
       {"--history"},
       1,
       "tidewell: TideWell.Log: not found; no run has been logged in this directory\n"},
      {"days beside it",
       {"--history", "7"},
       2,
       "tidewell: --history shows the logged runs and takes no days: '7'; see 'tidewell "
       "--help'\n"},
      {"a directory that cannot be entered",
       {"--history", "-C", "gone"},
       1,
       "tidewell: gone: cannot enter (No such file or directory)\n"},
  };
  for (const Case& c : kCases) {
    HistoryRun run(c.arguments);
    // Set for every case, though just the last one enters that directory; the others are not
    // touched by it.
    run.platform.enter_errors["gone"] = DosError::kPathNotFound;
    EXPECT_EQ(run.Go().status, c.status) << c.what;
    EXPECT_EQ(run.platform.errors, c.errors) << c.what;
    EXPECT_EQ(run.platform.console, "") << c.what;
    // With no log to show, the run must not create one.
    EXPECT_TRUE(run.platform.directory.empty()) << c.what;
  }
}

// On Windows the lines name the switch as it was typed, and a folder is a
// folder; "/H N" takes N as "/M N" does, when it is digits alone.
TEST(RunHistory, WhatStopsItOnWindows) {
  // The number tells the cases apart. "/H 7" takes 7 as its count and so gets as far as finding no
  // log, status 1. "1.5" is not digits alone, "/H:2" already has its count, and "--history" takes
  // none from the next argument, so these three are refused with status 2.
  static const struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* errors;
  } kCases[] = {
      {{"/H"}, 1, "tidewell: TideWell.Log: not found; no run has been logged in this folder\n"},
      {{"/H", "7"},
       1,
       "tidewell: TideWell.Log: not found; no run has been logged in this folder\n"},
      {{"/h", "1.5"},
       2,
       "tidewell: /h shows the logged runs and takes no days: '1.5'; see 'tidewell /?'\n"},
      {{"/H:2", "7"},
       2,
       "tidewell: /H shows the logged runs and takes no days: '7'; see 'tidewell /?'\n"},
      {{"--history", "7"},
       2,
       "tidewell: --history shows the logged runs and takes no days: '7'; see 'tidewell /?'\n"},
  };
  for (const Case& c : kCases) {
    HistoryRun run(c.arguments);
    // Must be set before Go. With it the messages say "folder" and point to "/?", where the test
    // above expects "directory" and "--help".
    run.platform.conventions = {true, true};
    // These cases have no name of their own, so a failure is told by the arguments.
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.Go().status, c.status) << what;
    EXPECT_EQ(run.platform.errors, c.errors) << what;
    EXPECT_EQ(run.platform.console, "") << what;
  }
  // Shows that the number is used and not merely accepted: of two logged runs, "/H 1" prints the
  // later one alone.
  HistoryRun last({"/H", "1"});
  last.platform.conventions = {true, true};
  last.platform.AddFile("TideWell.Log", 2026, 12, 23).content =
      Block("12-22-2026", "14 (from commandline)", "", "0/12") +
      Block("12-23-2026", "30 (default)", "", "0/11");
  EXPECT_EQ(last.Go().status, 0) << last.platform.errors;
  EXPECT_EQ(
      last.platform.console,
      kTitle +
          "12-23-2026 03:00:01     30 default           0     11     0  12-23-2026 03:00:02\n");
}

// A log is refused for what it is as well as for a failing call: a link, a FIFO or a file with a
// second name is not read, and the message gives the reason.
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
    // AddFile hands back the stored file, so its link count and content can be set in place before
    // the run.
    FakePlatform::File& log = run.platform.AddFile("TideWell.Log", 2026, 12, 23, c.kind);
    log.entry.links = c.links;
    // The content is a good block in every case, so the refusal can come only from the kind, the
    // links or the failed call.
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

// The log itself is readable here, and the failure is in writing. The message must therefore name
// standard output and not the log, and the status must not be 0 even though the reading went well.
TEST(RunHistory, AScreenThatCannotTakeIt) {
  HistoryRun run({"--history"});
  run.platform.AddFile("TideWell.Log", 2026, 12, 23).content = "";
  run.platform.screen_failure = "No space left on device";
  EXPECT_EQ(run.Go().status, 1);
  EXPECT_EQ(run.platform.errors,
            "tidewell: standard output: the history could not be written (No space left on "
            "device)\n");
}

// The files of a directory after rotations: name and content.
using Files = std::vector<std::pair<std::string, std::string>>;

// Gives every file the same date, so a test that expects an order among rotated logs gets it from
// the numbers in their names and not from their times. Returns the run, so that further settings
// can be chained before Go.
HistoryRun& WithFiles(HistoryRun& run, const Files& files) {
  for (const auto& [name, content] : files)
    run.platform.AddFile(name, 2026, 12, 24).content = content;
  return run;
}

// Its retention comes from the command line and not from the default, so its row differs from the
// first two in more than the date.
const std::string kThirdBlock = Block("12-24-2026", "7 (from commandline)", "", "0/10");
const std::string kThirdRow =
    "12-24-2026 03:00:01      7 commandline       0     10     0  12-24-2026 03:00:02\n";

// Compares whole outputs for sets of files. A higher number is an older log and the plain
// TideWell.Log is the newest, so files are shown from the highest number down and the log last.
TEST(RunHistory, TheRotatedLogsOldestFirstThenTheLog) {
  using testing::Gzip;
  // This block has no end, and a file that ends with it must close it: the run may not take in
  // lines from the next file.
  const std::string stopped =
      HeaderLine("12-21-2026 @ 03:00:01") + RetentionLine("30 (default)") + kKilled + kKilled;
  // The two deletions are counted, and "?" stands for the total that was never written. The row
  // stops before its last column because that depends on the file: "running or stopped" in the
  // newest rotated log, which a run begun before the rotation may still be writing, and plain
  // "stopped" in the older ones.
  const std::string stopped_row = "12-21-2026 03:00:01     30 default           2      ?     0  ";
  // Some rows rest on small rules. 10 is older than 9, though it sorts before it as text. A number
  // present both plain and compressed is shown once. A leading zero, ten digits or a further
  // suffix make a name no rotated log. Skipped lines on both sides of a file boundary are added
  // up, one and one giving "2 lines skipped", and the end-of-file mark is not counted among them.
  static const struct Case {
    const char* what;
    Files files;
    std::vector<std::string> arguments;
    std::string shown;
  } kCases[] = {
      {"rotated logs alone, the log rotated away",
       {{"TideWell.Log.1", kSecondBlock}, {"TideWell.Log.2.gz", Gzip(kFirstBlock)}},
       {"--history"},
       kTitle + kFirstRow + kSecondRow},
      {"rotated logs and a new log",
       {{"TideWell.Log", kThirdBlock},
        {"TideWell.Log.1", kSecondBlock},
        {"TideWell.Log.2.gz", Gzip(kFirstBlock)}},
       {"--history"},
       kTitle + kFirstRow + kSecondRow + kThirdRow},
      {"an empty new log",
       {{"TideWell.Log", ""}, {"TideWell.Log.1", kSecondBlock}},
       {"--history"},
       kTitle + kSecondRow},
      {"--history=2 across the log and TideWell.Log.1",
       {{"TideWell.Log", kThirdBlock},
        {"TideWell.Log.1", kSecondBlock},
        {"TideWell.Log.2.gz", Gzip(kFirstBlock)}},
       {"--history=2"},
       kTitle + kSecondRow + kThirdRow},
      {"--history=2 across TideWell.Log.1 and a compressed one",
       {{"TideWell.Log", ""},
        {"TideWell.Log.1", kThirdBlock},
        {"TideWell.Log.2.gz", Gzip(kFirstBlock + kSecondBlock)}},
       {"--history=2"},
       kTitle + kSecondRow + kThirdRow},
      {"--history=3 across three files, two compressed",
       {{"TideWell.Log.1", kThirdBlock},
        {"TideWell.Log.2.gz", Gzip(kSecondBlock)},
        {"TideWell.Log.3.gz", Gzip(kFirstBlock)}},
       {"--history=3"},
       kTitle + kFirstRow + kSecondRow + kThirdRow},
      {"--history=5, more than all the files hold",
       {{"TideWell.Log", kThirdBlock}, {"TideWell.Log.2.gz", Gzip(kFirstBlock + kSecondBlock)}},
       {"--history=5"},
       kTitle + kFirstRow + kSecondRow + kThirdRow},
      {"the numbers in order, not as texts",
       {{"TideWell.Log.1", kThirdBlock},
        {"TideWell.Log.9.gz", Gzip(kSecondBlock)},
        {"TideWell.Log.10.gz", Gzip(kFirstBlock)}},
       {"--history"},
       kTitle + kFirstRow + kSecondRow + kThirdRow},
      {"names in other capitals, as the log's",
       {{"TIDEWELL.LOG", kThirdBlock},
        {"TIDEWELL.LOG.1", kSecondBlock},
        {"tidewell.log.2.GZ", Gzip(kFirstBlock)}},
       {"--history"},
       kTitle + kFirstRow + kSecondRow + kThirdRow},
      {"a plain one and its compressed copy, as logrotate compresses it",
       {{"TideWell.Log.1", kThirdBlock},
        {"TideWell.Log.2", kSecondBlock},
        {"TideWell.Log.2.gz", Gzip(kSecondBlock)}},
       {"--history"},
       kTitle + kSecondRow + kThirdRow},
      {"gzip files of two members",
       {{"TideWell.Log.2.gz", Gzip(kFirstBlock) + Gzip(kSecondBlock)}},
       {"--history"},
       kTitle + kFirstRow + kSecondRow},
      {"names that no rotation makes",
       {{"TideWell.Log", kThirdBlock},
        {"TideWell.Log.01", kFirstBlock},
        {"TideWell.Log.1.bak", kFirstBlock},
        {"TideWell.Log.x", kFirstBlock},
        {"TideWell.Log.gz", Gzip(kFirstBlock)},
        {"TideWell.Log.", kFirstBlock},
        {"TideWell.Log.1234567890", kFirstBlock},
        {"TideWell.Logs.1", kFirstBlock},
        {"TideWell.Log-20261201", kFirstBlock}},
       {"--history"},
       kTitle + kThirdRow},
      {"blocks without their end at the ends of the files",
       {{"TideWell.Log", kThirdBlock},
        {"TideWell.Log.1", stopped},
        {"TideWell.Log.2.gz", Gzip(stopped)},
        {"TideWell.Log.3", stopped}},
       {"--history"},
       kTitle + stopped_row + "stopped\n" + stopped_row + "stopped\n" + stopped_row +
           "running or stopped\n" + kThirdRow},
      {"lines of no block at a file's end and the next one's start",
       {{"TideWell.Log", "notes\r\n" + kThirdBlock},
        {"TideWell.Log.1", kSecondBlock + "notes\r\n\x1A"}},
       {"--history"},
       kTitle + kSecondRow + "  (2 lines skipped: not in a run's block)\n" + kThirdRow},
      {"a torn last line of a rotated log is a line of its own",
       {{"TideWell.Log", kThirdBlock},
        {"TideWell.Log.1", kSecondBlock + HeaderLine("12-24-2026 @ 03:00:01").substr(0, 20)}},
       {"--history"},
       kTitle + kSecondRow + "  (1 line skipped: not in a run's block)\n" + kThirdRow},
      {"rotated logs that hold no run",
       {{"TideWell.Log.1", ""}, {"TideWell.Log.2.gz", Gzip("")}},
       {"--history"},
       kTitle + "  (no run is logged)\n"},
  };
  for (const Case& c : kCases) {
    // Seven bytes are fewer than the ten of a gzip header, so decompression has to carry its state
    // from one read to the next.
    for (const size_t piece : {size_t{7}, size_t{4096}}) {
      HistoryRun run(c.arguments);
      // WithFiles returns the run, so the piece size is set in the same statement and still before
      // Go.
      WithFiles(run, c.files).platform.read_piece = piece;
      EXPECT_EQ(run.Go().status, 0) << c.what << run.platform.errors;
      EXPECT_EQ(run.platform.console, c.shown) << c.what << ", in pieces of " << piece;
      EXPECT_EQ(run.platform.errors, "") << c.what;
      EXPECT_EQ(run.platform.read_opens, 0) << c.what;
      // Compares the stored bytes, compressed ones included: reading a .gz must not replace it
      // with its plain form.
      for (const auto& [name, content] : c.files) {
        EXPECT_EQ(run.platform.Content(name), content) << c.what << ": " << name;
      }
    }
  }
}

// --history=N over rotated logs of every form reads the newest files, and
// of the oldest it needs only the tail, yet shows what a reading of every
// file from the oldest shows.
TEST(RunHistory, TheLastRunsAcrossTheRotatedLogsAsFromTheOldest) {
  using testing::Gzip;
  std::vector<std::pair<std::string, std::string>> cases = TailCases();
  // The longest are left to the log's own test.
  std::erase_if(cases, [](const auto& c) { return c.second.size() > 1000000; });
  // An empty file between others must neither end the search for older runs nor count as one. It
  // is added after the erasing, and so takes its turn in every position.
  cases.push_back({"empty", ""});
  // Each case serves once as the oldest, once as the middle and once as the newest file. The
  // modulo wraps the end of the list: the last case is followed by the first and the second.
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& oldest = cases[i].second;
    const std::string& older = cases[(i + 1) % cases.size()].second;
    const std::string& newest = cases[(i + 2) % cases.size()].second;
    for (const bool with_log : {true, false}) {
      for (const int64_t runs : {1, 2, 3, 5, 40}) {
        // The expected text comes from one reader fed all the files from the oldest on. EndOfFile
        // closes the block left open at each file's end, so the order of these calls must match
        // the order of the files. It gets true for the newest rotated log, whose last run may
        // still be going on, and false for the older one.
        RunHistoryReader whole(runs);
        whole.Feed(oldest);
        whole.EndOfFile(false);
        whole.Feed(older);
        whole.EndOfFile(true);
        // Finish belongs to the log itself, the last file. Without a log, the reading ends with
        // the EndOfFile of the newest rotated one.
        if (with_log) {
          whole.Feed(newest);
          whole.Finish();
        }
        HistoryRun run({"--history=" + std::to_string(runs)});
        WithFiles(run, {{"TideWell.Log.2.gz", Gzip(oldest)}, {"TideWell.Log.1", older}});
        if (with_log) run.platform.AddFile("TideWell.Log", 2026, 12, 24).content = newest;
        EXPECT_EQ(run.Go().status, 0) << run.platform.errors;
        EXPECT_EQ(run.platform.console, RunHistoryText(whole))
            << cases[i].first << ", then " << cases[(i + 1) % cases.size()].first
            << (with_log ? ", then " + cases[(i + 2) % cases.size()].first : std::string())
            << ": the last " << runs;
      }
    }
  }
}

TEST(RunHistory, TheLastRunsOpenOnlyTheFilesTheyNeed) {
  using testing::Gzip;
  // One run more than asked for is needed. The files hold 3, 2, 1 and 1 runs from the newest on.
  // For 2, three are needed and the log has them. For 3, four are needed, so TideWell.Log.1 is
  // opened too. For 5, six are needed, and 3 + 2 + 1 takes a third file, where five alone would
  // have been met by two. 40 is never met, so all four are opened.
  static const struct Case {
    const char* what;
    int64_t runs;
    int opens;
  } kCases[] = {
      // The log holds three runs: the one before the first shown tells
      // the lines skipped before it.
      {"the log alone", 2, 1},
      {"the log and TideWell.Log.1", 3, 2},
      {"the log, TideWell.Log.1 and one compressed", 5, 3},
      {"every file", 40, 4},
  };
  for (const Case& c : kCases) {
    HistoryRun run({"--history=" + std::to_string(c.runs)});
    WithFiles(run, {{"TideWell.Log", kFirstBlock + kSecondBlock + kThirdBlock},
                    {"TideWell.Log.1", kFirstBlock + kSecondBlock},
                    {"TideWell.Log.2.gz", Gzip(kFirstBlock)},
                    {"TideWell.Log.3.gz", Gzip(kFirstBlock)}});
    EXPECT_EQ(run.Go().status, 0) << c.what;
    EXPECT_EQ(run.platform.calls[FakePlatform::Call::kOpenForReading], c.opens) << c.what;
  }
}

// The message must name the file that is damaged and say how. The good logs beside it are not
// shown in its place.
TEST(RunHistory, ADamagedCompressedLogIsToldByItsName) {
  using testing::Gzip;
  const std::string good = Gzip(kFirstBlock);
  // The trailer's last eight bytes: the CRC-32, then the length.
  std::string bad_check = good;
  // Flipping a bit is sure to change the byte, which writing a fixed value would not be. This one
  // is the first of the four CRC bytes; the length stays right, so the data check is what fails.
  bad_check[bad_check.size() - 8] = static_cast<char>(bad_check[bad_check.size() - 8] ^ 1);
  std::string bad_length = good;
  // The length is stored lowest byte first, so this bit changes it by 16777216 while the CRC still
  // matches.
  bad_length[bad_length.size() - 1] = static_cast<char>(bad_length[bad_length.size() - 1] ^ 1);
  // Cutting four bytes takes the length and leaves the CRC, which still counts as an early end.
  // Bytes after the end are told as a bad header, because a gzip file may hold several members and
  // what follows the first is read as the start of another.
  static const struct Case {
    const char* what;
    std::string content;
    const char* words;
  } kCases[] = {
      {"cut short", good.substr(0, good.size() / 2), "unexpected end of file"},
      {"cut before its trailer", good.substr(0, good.size() - 4), "unexpected end of file"},
      {"empty", "", "unexpected end of file"},
      {"no gzip file at all", kFirstBlock, "incorrect header check"},
      {"its data changed", bad_check, "incorrect data check"},
      {"its length changed", bad_length, "incorrect length check"},
      {"bytes after its end", good + "trailing", "incorrect header check"},
  };
  for (const Case& c : kCases) {
    // --history=2 must meet the damage as well: the two newer files hold one run each, and a third
    // is looked for before the first one shown.
    for (const std::string& history : {std::string("--history"), std::string("--history=2")}) {
      HistoryRun run({history});
      WithFiles(run, {{"TideWell.Log", kThirdBlock},
                      {"TideWell.Log.1", kSecondBlock},
                      {"TideWell.Log.2.gz", c.content}});
      EXPECT_EQ(run.Go().status, 1) << c.what;
      EXPECT_EQ(run.platform.errors,
                "tidewell: TideWell.Log.2.gz: cannot be read (damaged "
                "compressed data: " +
                    std::string(c.words) + ")\n")
          << c.what << ", " << history;
      EXPECT_EQ(run.platform.console, "") << c.what;
      EXPECT_EQ(run.platform.Content("TideWell.Log.2.gz"), c.content) << c.what;
    }
    // Where it is not needed, it is not read.
    HistoryRun run({"--history=1"});
    // The log holds two runs, enough for the one asked for and the one before it, so the damaged
    // file is never reached and the run succeeds.
    WithFiles(run,
              {{"TideWell.Log", kSecondBlock + kThirdBlock}, {"TideWell.Log.2.gz", c.content}});
    EXPECT_EQ(run.Go().status, 0) << c.what;
    EXPECT_EQ(run.platform.console, kTitle + kThirdRow) << c.what;
  }
}

// The same refusals as for the log itself, now for a file found by its number, and with a
// directory among them. One rotated log that cannot be read stops the whole history.
TEST(RunHistory, ARotatedLogThatCannotBeRead) {
  using testing::Gzip;
  static const struct Case {
    const char* what;
    const char* name;
    EntryKind kind;
    uint32_t links;
    FakePlatform::Call call;  // the call that fails, its first
    const char* errors;
  } kCases[] = {
      {"a link", "TideWell.Log.1", EntryKind::kSymlink, 1, FakePlatform::Call::kLookUp,
       "tidewell: TideWell.Log.1: cannot be read (a symbolic link, not followed)\n"},
      {"a compressed link", "TideWell.Log.2.gz", EntryKind::kSymlink, 1,
       FakePlatform::Call::kLookUp,
       "tidewell: TideWell.Log.2.gz: cannot be read (a symbolic link, not followed)\n"},
      {"a FIFO", "TideWell.Log.2.gz", EntryKind::kOther, 1, FakePlatform::Call::kLookUp,
       "tidewell: TideWell.Log.2.gz: cannot be read (not a regular file (a FIFO, device or "
       "socket))\n"},
      {"a directory", "TideWell.Log.1", EntryKind::kDirectory, 1, FakePlatform::Call::kLookUp,
       "tidewell: TideWell.Log.1: cannot be read (a directory, not a log)\n"},
      {"a hard link", "TideWell.Log.1", EntryKind::kRegular, 2, FakePlatform::Call::kLookUp,
       "tidewell: TideWell.Log.1: cannot be read (has other names (hard links))\n"},
      {"a refused open", "TideWell.Log.2.gz", EntryKind::kRegular, 1,
       FakePlatform::Call::kOpenForReading,
       "tidewell: TideWell.Log.2.gz: cannot be read (Input/output error)\n"},
      {"a failed read", "TideWell.Log.2.gz", EntryKind::kRegular, 1, FakePlatform::Call::kRead,
       "tidewell: TideWell.Log.2.gz: cannot be read (Input/output error)\n"},
  };
  for (const Case& c : kCases) {
    // All three files are needed either way, as they hold three runs and --history=3 looks for a
    // fourth. What differs is the order of the reads, which the positions below follow.
    for (const std::string& history : {std::string("--history"), std::string("--history=3")}) {
      HistoryRun run({history});
      WithFiles(run, {{"TideWell.Log", kThirdBlock},
                      {"TideWell.Log.1", kSecondBlock},
                      {"TideWell.Log.2.gz", Gzip(kFirstBlock)}});
      // WithFiles makes regular files with a single name, so the kind and links are changed
      // afterwards. The at() throws if a case names a file that is not in the set.
      FakePlatform::File& file = run.platform.directory.at(c.name);
      file.entry.kind = c.kind;
      file.entry.links = c.links;
      // The log is opened first, then the newer rotated log; the oldest is
      // read first, but for the last N after a look at each newer one.
      int position = 2;  // the look at the refused name follows the log's
      // The opens go from the newest file to the oldest: the log, TideWell.Log.1, then
      // TideWell.Log.2.gz as the third.
      if (c.call == FakePlatform::Call::kOpenForReading) position = 3;
      // Plain --history reads the oldest file first, so its first read is already of the
      // compressed log. For the last three, the log and TideWell.Log.1 are each looked at once
      // before it, which makes it the third.
      if (c.call == FakePlatform::Call::kRead) position = history == "--history" ? 1 : 3;
      run.platform.Fail(c.call, position, DosError::kGeneralFailure);
      EXPECT_EQ(run.Go().status, 1) << c.what << ", " << history;
      EXPECT_EQ(run.platform.errors, c.errors) << c.what << ", " << history;
      EXPECT_EQ(run.platform.console, "") << c.what << ", " << history;
    }
  }
}

// logrotate compresses TideWell.Log.2 into TideWell.Log.2.gz and then
// removes it: a plain one gone since the directory was read is read in
// its compressed form, and one gone altogether is passed over.
TEST(RunHistory, ARotatedLogGoneSinceTheDirectoryWasRead) {
  using testing::Gzip;
  HistoryRun run({"--history"});
  WithFiles(run, {{"TideWell.Log", kThirdBlock},
                  {"TideWell.Log.2", kSecondBlock},
                  {"TideWell.Log.2.gz", Gzip(kSecondBlock)},
                  {"TideWell.Log.3.gz", Gzip(kFirstBlock)}});
  // The name is still in the directory's list but its open finds no file, as when it is removed
  // between the two. The second block must then come from the .gz of the same number.
  run.platform.open_errors["TideWell.Log.2"] = DosError::kFileNotFound;
  // This one has no other form to turn to, so its run is missing from the output with no message
  // and status 0. Any other error at the open would stop the history, as the test above shows for
  // a general failure.
  run.platform.open_errors["TideWell.Log.3.gz"] = DosError::kFileNotFound;
  EXPECT_EQ(run.Go().status, 0) << run.platform.errors;
  EXPECT_EQ(run.platform.console, kTitle + kSecondRow + kThirdRow);
}

}  // namespace
}  // namespace tidewell
