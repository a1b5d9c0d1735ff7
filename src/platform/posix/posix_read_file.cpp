#include "platform/posix/posix_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_log_file.h"

namespace tidewell {
namespace {

class PosixReadOnlyFile final : public ReadOnlyFile {
 public:
  explicit PosixReadOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}

  Status Read(std::span<char> into, size_t& got) override {
    got = 0;
    const ssize_t n = Retried([&] { return read(fd_.get(), into.data(), into.size()); });
    if (n < 0) return Failed(errno, FileOperation::kRead);
    got = static_cast<size_t>(n);
    return Status::Ok();
  }

  Status Size(int64_t& size) override {
    struct stat st {};
    if (Retried([&] { return fstat(fd_.get(), &st); }) != 0) {
      return Failed(errno, FileOperation::kRead);
    }
    size = st.st_size;
    return Status::Ok();
  }

  Status Seek(int64_t offset) override {
    if (lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
      return Failed(errno, FileOperation::kRead);
    }
    return Status::Ok();
  }

 private:
  UniqueFd fd_;
};

}  // namespace

Status OpenReadOnlyFile(int directory, std::string_view name, std::unique_ptr<ReadOnlyFile>& file) {
  const std::string path(name);
  // Whoever may write the directory chooses what stands under this name: a
  // FIFO would hold the open, a terminal would become the controlling one.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  UniqueFd fd(Retried([&] { return openat(directory, path.c_str(), kFlags); }));
  if (!fd) return Failed(errno, FileOperation::kOpen);
  // What the log's open would take, read-only or not: a reading is no write.
  struct stat st {};
  if (Status status = CheckOpenedFile(fd.get(), false, st); !status.ok()) return status;
  file = std::make_unique<PosixReadOnlyFile>(std::move(fd));
  return Status::Ok();
}

}  // namespace tidewell
