// A rotated log that logrotate compressed (TideWell.Log.2.gz), read back as
// the bytes it holds: the gzip file is decompressed as it is read, a piece
// at a time, so that a file of any size takes the same memory (zlib's window
// and one piece of input). What the file holds is checked as it goes: a file
// whose compressed data is damaged, or that ends before its data does, is a
// failure with words that say so, never a shorter log.
#ifndef TIDEWELL_DRIVER_GZIP_READER_H_
#define TIDEWELL_DRIVER_GZIP_READER_H_

#include <cstddef>
#include <memory>
#include <span>

#include "platform/platform.h"

namespace tidewell {

class GzipReader {
 public:
  /// Reads `file` from where it stands, which must be its start.
  explicit GzipReader(ReadOnlyFile& file);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  /// The next decompressed bytes, up to `into.size()`; `got` says how many,
  /// 0 at the end of the file's last member (gzip files may hold several,
  /// one after another). A failure of the file's read is its own; damaged
  /// data is kGeneralFailure, its words starting "damaged compressed data".
  Status Read(std::span<char> into, size_t& got);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_GZIP_READER_H_
