#include "driver/log_tail.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/log_format.h"

namespace tidewell {
namespace {

// The last runs are looked for backwards in pieces of this size, no further
// than kTailReach from the end: past it, the log is read from its start.
constexpr size_t kTailPiece = size_t{64} * 1024;
constexpr int64_t kTailReach = int64_t{4} * 1024 * 1024;

// Reads `into` whole from `offset`; false when the log ends before (it was
// cut meanwhile).
Status ReadWhole(ReadOnlyFile& file, int64_t offset, std::span<char> into, bool& whole) {
  whole = false;
  if (Status status = file.Seek(offset); !status.ok()) return status;
  for (size_t done = 0, got = 0; done < into.size(); done += got) {
    if (Status status = file.Read(into.subspan(done), got); !status.ok()) return status;
    if (got == 0) return Status::Ok();
  }
  whole = true;
  return Status::Ok();
}

}  // namespace

Status LookBackwards(ReadOnlyFile& file, int64_t keep, std::span<char> piece, TailLook& look) {
  look = TailLook{};
  int64_t end = 0;
  if (Status status = file.Size(end); !status.ok()) return status;
  TailStartFinder finder(keep);
  int64_t at = end;
  while (at > 0) {
    if (end - at >= kTailReach) {
      look.whole = false;
      return Status::Ok();
    }
    const size_t size = static_cast<size_t>(std::min<int64_t>(at, kTailPiece));
    at -= static_cast<int64_t>(size);
    bool whole = false;
    if (Status status = ReadWhole(file, at, piece.first(size), whole); !status.ok()) {
      return status;
    }
    if (!whole) {
      look.whole = false;
      return Status::Ok();
    }
    if (finder.FeedBackwards(std::string_view(piece.data(), size), at)) {
      look.found = true;
      look.start = finder.start();
      return Status::Ok();
    }
  }
  look.found = finder.AtFileStart();
  look.seen = finder.seen();
  return Status::Ok();
}

}  // namespace tidewell
