// The logs and the table of the --history tests: a whole block of a run,
// two deletion lines, the table's title, and a log read through the reader
// in pieces of a size.
#ifndef TIDEWELL_TESTS_DRIVER_HISTORY_LOGS_H_
#define TIDEWELL_TESTS_DRIVER_HISTORY_LOGS_H_

#include <cstdint>
#include <string>

#include "driver/history_table.h"
#include "driver/log_reader.h"
#include "expected_log.h"

namespace tidewell::history_logs {

inline const std::string kTitle =
    "Started               Days From        Deleted  Found  Left  Ended\n";
inline const std::string& kSeparator = expected::kSeparatorLine;  // with its CR LF
// A whole block of the run started at 03:00:01 of `date`.
inline std::string Block(const std::string& date, const std::string& retention,
                         const std::string& deletions, const std::string& total) {
  return expected::LogBlock(date + " @ 03:00:01", retention, deletions, expected::TotalLine(total),
                            date + " @ 03:00:02");
}

inline const std::string kKilled = expected::KilledLine("MAIL12.DAT", "11-20-2026", 32);
inline const std::string kKilledDos = expected::KilledLine("MAIL3.DAT", "03-07-95", 186);

// Two runs' blocks, a day apart, and their rows of the table.
inline const std::string kFirstBlock =
    Block("12-22-2026", "14 (from commandline)", kKilled, "1/12");
inline const std::string kFirstRow =
    "12-22-2026 03:00:01     14 commandline       1     12     0  12-22-2026 03:00:02\n";
inline const std::string kSecondBlock = Block("12-23-2026", "30 (default)", "", "0/11");
inline const std::string kSecondRow =
    "12-23-2026 03:00:01     30 default           0     11     0  12-23-2026 03:00:02\n";

inline std::string Read(const std::string& log, size_t piece, int64_t keep = 0) {
  RunHistoryReader reader(keep);
  for (size_t at = 0; at < log.size(); at += piece) reader.Feed(log.substr(at, piece));
  reader.Finish();
  return RunHistoryText(reader);
}

}  // namespace tidewell::history_logs

#endif  // TIDEWELL_TESTS_DRIVER_HISTORY_LOGS_H_
