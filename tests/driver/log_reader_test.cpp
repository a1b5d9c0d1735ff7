// The reader of the log's blocks, and the table of what it read, on logs of
// every form a run, the DOS program, an editor or logrotate leaves, in
// pieces of every size.
#include <string>

#include <gtest/gtest.h>

#include "driver/history_table.h"
#include "driver/log_reader.h"
#include "expected_log.h"
#include "history_logs.h"

namespace tidewell {
namespace {

using expected::EndLine;
using expected::HeaderLine;
using expected::RetentionLine;
using expected::TotalLine;
using history_logs::Block;
using history_logs::kKilled;
using history_logs::kKilledDos;
using history_logs::kSeparator;
using history_logs::kTitle;
using history_logs::Read;

// Each row pairs the bytes of a whole log with the exact table they must give, title and notes of
// skipped lines included. The same log is read in pieces of three sizes, so a result that changes
// with the place where a piece ends fails here.
TEST(RunHistory, EveryFormOfTheLog) {
  const std::string& first = history_logs::kFirstBlock;
  const std::string& second = history_logs::kSecondBlock;
  const std::string& first_row = history_logs::kFirstRow;
  // Two rows below build a block of 12-23-2026 by hand and expect this same text. The shared row
  // must therefore go on showing a retention of 30 by default, the counts 0 and 11, and an end at
  // 03:00:02 of that day, or those rows fail with it.
  const std::string& second_row = history_logs::kSecondRow;
  // Kept apart from the blocks because one row cuts off its last two bytes, the line end, to show
  // that a header complete but for its line end still counts as a header at the end of a log.
  const std::string late_header = HeaderLine("12-24-2026 @ 03:00:01");
  // With no summary and no end line, the deleted count has to come from the two killed lines, and
  // the number of files stays "?". What follows decides the last column: "stopped" when another
  // block comes after it, "running or stopped" when the log ends there.
  const std::string stopped_block = late_header + RetentionLine("30 (default)") + kKilled + kKilled;
  static const struct Case {
    const char* what;
    std::string log;
    // A note of skipped lines stands before the row of the block in which they were met. In the
    // row of foreign lines, the blank line before the header and the editor's line inside the
    // block make one note of 2 lines, ahead of that block's row. A line whose number cannot be
    // read is skipped too, but its block keeps its row, with "?" in place of the number.
    std::string shown;
  } kCases[] = {
      {"this program's blocks", first + second, kTitle + first_row + second_row},
      {"the DOS program's, with its end-of-file mark",
       Block("09-09-1995", "30 (default)", kKilledDos, "1/4") + "\x1A",
       kTitle +
           "09-09-1995 03:00:01     30 default           1      4     0  09-09-1995 03:00:02\n"},
      {"a DOS block written over a mark, old bytes left behind it",
       first + "\x1A" + EndLine("01-01-1996 @ 03:00:02").substr(0, 25),
       kTitle + first_row + "  (1 line skipped: not in a run's block)\n"},
      {"a stopped run, then one that completed", stopped_block + second,
       kTitle + "12-24-2026 03:00:01     30 default           2      ?     0  stopped\n" +
           second_row},
      {"a stopped run after its summary",
       HeaderLine("12-24-2026 @ 03:00:01") + RetentionLine("30 (default)") + TotalLine(0, 3) +
           second,
       kTitle + "12-24-2026 03:00:01     30 default           0      3     0  stopped\n" +
           second_row},
      {"the last block still growing", second + stopped_block,
       kTitle + second_row +
           "12-24-2026 03:00:01     30 default           2      ?     0  running or stopped\n"},
      {"a header alone", HeaderLine("12-24-2026 @ 03:00:01"),
       kTitle +
           "12-24-2026 03:00:01      ?                   0      ?     0  running or stopped\n"},
      {"a torn last line", second + HeaderLine("12-24-2026 @ 03:00:01").substr(0, 25),
       kTitle + second_row + "  (1 line skipped: not in a run's block)\n"},
      {"a whole last line without its line end",
       second + late_header.substr(0, late_header.size() - 2),
       kTitle + second_row +
           "12-24-2026 03:00:01      ?                   0      ?     0  running or stopped\n"},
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
           "12-22-2026 03:00:01  2147483647 commandline  0      0     0  12-22-2026 03:00:02\n" +
           "  (2 lines skipped: not in a run's block)\n" +
           "12-23-2026 03:00:01      ?                   0      ?     0  12-23-2026 03:00:02\n"},
      // The lines this program adds to a block: files left, a run its cap
      // held, and why a run stopped.
      {"a night that left files",
       Block("12-22-2026", "14 (from commandline)",
             kKilled + expected::LeftLine("MAIL7.DAT", "11-20-2026", 32, "kept: read-only") +
                 expected::LeftLine("MAIL8.DAT", "11-20-2026", 32,
                                    "in use by another program, not removed (Permission denied)"),
             "1/12"),
       kTitle +
           "12-22-2026 03:00:01     14 commandline       1     12     2  12-22-2026 03:00:02\n"},
      {"a night its cap held",
       Block("12-22-2026", "14 (from commandline)",
             expected::HeldLine("1687 of 2000 mail files would be deleted, more than "
                                "--max-delete=25% allows (500); nothing deleted"),
             "0/2000"),
       kTitle + "12-22-2026 03:00:01     14 commandline       0   2000     0  held\n"},
      {"a clean night beside it", Block("12-22-2026", "14 (from commandline)", "", "0/2000"),
       kTitle +
           "12-22-2026 03:00:01     14 commandline       0   2000     0  12-22-2026 03:00:02\n"},
      {"a run that says why it stopped, last in the log",
       second + late_header + RetentionLine("30 (default)") + kKilled +
           expected::StoppedLine("MAIL7.DAT: read-only, not removed (Path/File access error)"),
       kTitle + second_row +
           "12-24-2026 03:00:01     30 default           1      ?     0  stopped\n"},
      {"a run that says why it stopped, a file left before",
       late_header + RetentionLine("30 (default)") +
           expected::LeftLine("MAIL8.DAT", "11-20-2026", 32, "kept: hidden or system") +
           expected::StoppedLine("TideWell.Log: disk full") + second,
       kTitle + "12-24-2026 03:00:01     30 default           0      ?     1  stopped\n" +
           second_row},
      {"lines after a stopped line are of no block",
       late_header + RetentionLine("30 (default)") + expected::StoppedLine("why") + kKilled +
           TotalLine(1, 3) + second,
       kTitle + "12-24-2026 03:00:01     30 default           0      ?     0  stopped\n" +
           "  (2 lines skipped: not in a run's block)\n" + second_row},
      {"a held line out of its place", second + expected::HeldLine("3 of 4 ...") + second,
       kTitle + second_row + "  (1 line skipped: not in a run's block)\n" + second_row},
      // A line of marks alone with a line end of its own is a line, of no
      // block; marks after the last line end, as DOS editors leave them, are
      // none.
      {"a line of end-of-file marks alone", second + "\x1A\x1A\r\n" + second + "\x1A",
       kTitle + second_row + "  (1 line skipped: not in a run's block)\n" + second_row},
      {"a line of one end-of-file mark and LF", "\x1A\n" + second,
       kTitle + "  (1 line skipped: not in a run's block)\n" + second_row},
      {"an empty log", "", kTitle + "  (no run is logged)\n"},
      {"end-of-file marks alone", "\x1A\x1A", kTitle + "  (no run is logged)\n"},
  };
  for (const Case& c : kCases) {
    // Pieces of 1 byte part each CR from its LF, pieces of 7 end at shifting places within the
    // lines, and 1 << 20 bytes is over ten times the 100000-character line, so even that line
    // arrives whole.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      const std::string shown = Read(c.log, piece);
      EXPECT_EQ(shown, c.shown) << c.what << ", in pieces of " << piece;
      // The width is measured up to the line feed, which is not counted. A row with both times
      // fills the 80 columns exactly, as the one with the retention of 2147483647 does, so one
      // more character in any column would break the limit.
      for (size_t at = 0, end; (end = shown.find('\n', at)) != std::string::npos; at = end + 1) {
        EXPECT_LE(end - at, 80u) << c.what;
      }
    }
  }
}

// Ten runs go in and two come out. Nine junk lines stand before the run of 12-18, yet the note
// above it counts 1, because the notes that belong to dropped runs go with them.
TEST(RunHistory, TheLastRunsKeptAlone) {
  std::string log;
  // Days 10 to 19 have two digits as they are, so the dates need no zero put before them.
  for (int day = 10; day < 20; ++day) {
    log += "junk\r\n" + Block("12-" + std::to_string(day) + "-2026", "30 (default)", "", "0/1");
  }
  // This line has no run after it, and must still be told, as a note below the last row.
  log += "trailing\r\n";
  // The limit counts runs, not lines or notes: the table below has two rows and three notes.
  RunHistoryReader reader(2);
  reader.Feed(log);
  // The end of the input has to be told before the results are read, since the reader cannot know
  // from the bytes alone that no more will follow.
  reader.Finish();
  // A wrong count ends the test here, before a comparison of tables that could not match.
  ASSERT_EQ(reader.run_count(), 2u);
  EXPECT_EQ(
      RunHistoryText(reader),
      kTitle + "  (1 line skipped: not in a run's block)\n" +
          "12-18-2026 03:00:01     30 default           0      1     0  12-18-2026 03:00:02\n" +
          "  (1 line skipped: not in a run's block)\n" +
          "12-19-2026 03:00:01     30 default           0      1     0  12-19-2026 03:00:02\n" +
          "  (1 line skipped: not in a run's block)\n");
}

}  // namespace
}  // namespace tidewell
