// Gzip files made in the tests with zlib itself, as gzip and logrotate make
// them, and damaged ones.
#ifndef TIDEWELL_TESTS_GZIP_BYTES_H_
#define TIDEWELL_TESTS_GZIP_BYTES_H_

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace tidewell::testing {

/// `text` as one gzip member.
inline std::string Gzip(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_GZIP_BYTES_H_
