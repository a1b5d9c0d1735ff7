// Where a removal puts a mail file, within the run's directory, until the
// next run: a program that reached the file before its removal (by its
// name, by an O_PATH descriptor as smbd does before it reopens the file
// through /proc/self/fd, or by waiting on the lease) and opens it only
// after gets the held file, not one without a name, and the next run puts
// back under its name what was written to it.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_HOLDING_PLACE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_HOLDING_PLACE_H_

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_calls.h"

namespace tidewell {

/// What a file was when it was moved aside: a write since changes its
/// time stamp or, where the writer put the time stamp back, its size.
struct HeldStamp {
  struct timespec modified {};
  int64_t size = 0;
};

/// The name a file is held under: its own, "~", the time stamp it had when
/// it was moved aside, "~" and its size, so that the next run sees whether
/// anyone wrote it since ("MAIL3.DAT~1733054400.000000000~512").
std::string HeldName(std::string_view name, const HeldStamp& stamp);
/// The mail file's name and what it was from a held name; nothing for a
/// name that no run made.
struct HeldNameParts {
  std::string name;
  HeldStamp stamp;
};
std::optional<HeldNameParts> ParseHeldName(std::string_view held);

class HoldingPlace {
 public:
  /// Opens the holding place of the directory `directory`, making it
  /// (mode 0700) when `make` is set and it is missing. It must be a
  /// directory of the run's own account that no other account may write
  /// or read, reached without a link: anything else planted under its
  /// name is refused as kAccessDenied, and never opened as a FIFO or
  /// device. kFileNotFound when it is missing and not made.
  Status Open(int directory, bool make);

  /// Moves `name` of `directory` aside under its held name, never over a
  /// file held before.
  Status MoveAside(int directory, const std::string& name, const HeldStamp& stamp,
                   std::string& held);
  /// Puts the held file back under `name` in `directory`, never over a
  /// file of that name: 0, or the errno of the rename (EEXIST).
  int PutBack(int directory, const std::string& held, const std::string& name);

  /// What became of each file an earlier run held: removed when nobody
  /// wrote it since and nobody has it open, put back under its name when
  /// someone wrote it, or left.
  Status Finish(int directory, std::vector<HeldFile>& finished);

 private:
  HeldFile FinishOne(int directory, const std::string& held);

  UniqueFd fd_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_HOLDING_PLACE_H_
