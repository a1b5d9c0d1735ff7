#include "driver/gzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace tidewell {
namespace {

// The compressed bytes are read in pieces of this size.
constexpr size_t kInputPiece = size_t{64} * 1024;
// A gzip wrapper alone, no zlib or raw stream: 16 over the largest window.
constexpr int kGzipOnly = 16 + MAX_WBITS;

// zlib's words for what it found, or those of its result.
Status Damaged(const z_stream& stream, int result) {
  return Status::Error(DosError::kGeneralFailure,
                       std::string("damaged compressed data: ") +
                           (stream.msg != nullptr ? stream.msg : zError(result)));
}

Status EndedEarly() {
  return Status::Error(DosError::kGeneralFailure,
                       "damaged compressed data: unexpected end of file");
}

}  // namespace

struct GzipReader::State {
  explicit State(ReadOnlyFile& opened) : file(opened) {}
  ~State() {
    if (initialised) inflateEnd(&stream);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Reads the file's next piece into `input` once the last is used up.
  Status Refill() {
    if (stream.avail_in > 0 || input_ended) return Status::Ok();
    size_t read = 0;
    if (Status status =
            file.Read(std::span<char>(reinterpret_cast<char*>(input.data()), input.size()), read);
        !status.ok()) {
      return status;
    }
    if (read == 0) {
      input_ended = true;
    } else {
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(read);
    }
    return Status::Ok();
  }

  ReadOnlyFile& file;
  z_stream stream{};
  bool initialised = false;
  bool input_ended = false;  // the file's last byte is in `input`
  bool in_member = false;    // a member has begun and not ended
  bool any_member = false;
  bool ended = false;
  std::array<unsigned char, kInputPiece> input{};
};

GzipReader::GzipReader(ReadOnlyFile& file) : state_(std::make_unique<State>(file)) {}

GzipReader::~GzipReader() = default;

Status GzipReader::Read(std::span<char> into, size_t& got) {
  got = 0;
  State& s = *state_;
  if (s.ended || into.empty()) return Status::Ok();
  if (!s.initialised) {
    if (inflateInit2(&s.stream, kGzipOnly) != Z_OK) {
      return Status::Error(DosError::kGeneralFailure, "not enough memory to decompress it");
    }
    s.initialised = true;
  }
  z_stream& z = s.stream;
  z.next_out = reinterpret_cast<Bytef*>(into.data());
  z.avail_out = static_cast<uInt>(std::min<size_t>(into.size(), UINT_MAX));
  const uInt wanted = z.avail_out;
  while (z.avail_out > 0) {
    if (Status status = s.Refill(); !status.ok()) return status;
    if (z.avail_in == 0 && s.input_ended) {
      // An empty file is no gzip file either, as gzip -d says.
      if (s.in_member || !s.any_member) return EndedEarly();
      s.ended = true;
      break;
    }
    if (!s.in_member) {
      // The bytes after a member's end are the next member's, or damage.
      if (const int reset = s.any_member ? inflateReset(&z) : Z_OK; reset != Z_OK) {
        return Damaged(z, reset);
      }
      s.in_member = true;
      s.any_member = true;
    }
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      s.in_member = false;
    } else if (result == Z_BUF_ERROR && z.avail_in == 0) {
      // No progress: the input is used up, and more is read above.
      continue;
    } else if (result != Z_OK) {
      return Damaged(z, result);
    }
  }
  got = wanted - z.avail_out;
  return Status::Ok();
}

}  // namespace tidewell
