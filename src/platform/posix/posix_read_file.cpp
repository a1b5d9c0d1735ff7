#include "platform/posix/posix_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file_checks.h"
#include "platform/posix/posix_calls.h"

namespace tidewell {
namespace {

class PosixReadOnlyFile final : public ReadOnlyFile {
 public:
  explicit PosixReadOnlyFile(int fd) : fd_(fd) {}
  ~PosixReadOnlyFile() override { close(fd_); }
  PosixReadOnlyFile(const PosixReadOnlyFile&) = delete;
  PosixReadOnlyFile& operator=(const PosixReadOnlyFile&) = delete;

  Status Read(std::span<char> into, size_t& got) override {
    got = 0;
    const ssize_t n = Retried([&] { return read(fd_, into.data(), into.size()); });
    if (n < 0) return Failed(errno, FileOperation::kRead);
    got = static_cast<size_t>(n);
    return Status::Ok();
  }

  Status Size(int64_t& size) override {
    struct stat st {};
    if (Retried([&] { return fstat(fd_, &st); }) != 0) return Failed(errno, FileOperation::kRead);
    size = st.st_size;
    return Status::Ok();
  }

  Status Seek(int64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return Failed(errno, FileOperation::kRead);
    }
    return Status::Ok();
  }

 private:
  int fd_;
};

}  // namespace

Status OpenReadOnlyFile(int directory, std::string_view name,
                        std::unique_ptr<ReadOnlyFile>& file) {
  const std::string path(name);
  // Whoever may write the directory chooses what stands under this name: a
  // FIFO would hold the open, a terminal would become the controlling one.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  const int fd = Retried([&] { return openat(directory, path.c_str(), kFlags); });
  if (fd < 0) return Failed(errno, FileOperation::kOpen);
  const auto closing = [fd](Status status) {
    close(fd);
    return status;
  };
  struct stat st {};
  if (Retried([&] { return fstat(fd, &st); }) != 0) {
    return closing(Failed(errno, FileOperation::kOpen));
  }
  // What the log's open would take, read-only or not: a reading is no write.
  const OpenedFileFacts facts{S_ISREG(st.st_mode), static_cast<uint32_t>(st.st_nlink), true};
  if (Status status = CheckOpenedLog(facts); !status.ok()) return closing(status);
  const int flags = Retried([&] { return fcntl(fd, F_GETFL); });
  if (flags == -1 || Retried([&] { return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) == -1) {
    return closing(Failed(errno, FileOperation::kOpen));
  }
  file = std::make_unique<PosixReadOnlyFile>(fd);
  return Status::Ok();
}

}  // namespace tidewell
