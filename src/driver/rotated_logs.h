// The logs that logrotate leaves beside TideWell.Log, as the shipped example
// makes them (rotate, compress, delaycompress, no dateext): the log renamed
// to "TideWell.Log.1", the older ones "TideWell.Log.2.gz" and on, the
// highest number the oldest. Their names are told as the log's is, in any
// case of letters, so that a log that a DOS or Samba client made
// TIDEWELL.LOG rotates into names --history still finds.
#ifndef TIDEWELL_DRIVER_ROTATED_LOGS_H_
#define TIDEWELL_DRIVER_ROTATED_LOGS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewell {

/// What a rotated log's name says.
struct RotatedLogName {
  int64_t number = 0;  // 1 for the newest
  bool compressed = false;
  /// Spelled "TideWell.Log.N" or "TideWell.Log.N.gz", in the log's own
  /// capitals.
  bool exact = false;
};

/// The log's name, a dot, a number of 1 to 9 digits without a leading zero
/// (0 alone too, for logrotate's "start 0"), and ".gz" or nothing, letters
/// in any case; nullopt for every other name.
std::optional<RotatedLogName> ReadRotatedLogName(std::string_view name);

/// One number's rotated log: the plain file, the compressed one, or both
/// for the moment that logrotate compresses the plain one (it writes the
/// .gz beside it, then removes it). "" where there is none.
struct RotatedLog {
  int64_t number = 0;
  std::string plain;
  std::string compressed;
};

/// The rotated logs among a directory's names, handed in directory order.
/// Of names that differ only in case, the one of the log's own capitals is
/// taken, or else the first, as for the log itself.
class RotatedLogs {
 public:
  void Take(std::string_view name);
  /// Lowest number first: the newest first.
  std::vector<RotatedLog> NewestFirst() const;

 private:
  struct Found {
    bool exact = false;
    std::string name;
  };
  // By number, and whether compressed.
  std::map<std::pair<int64_t, bool>, Found> found_;
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_ROTATED_LOGS_H_
