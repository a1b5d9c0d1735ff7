#include "platform/posix/posix_log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/file_checks.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_lock_holders.h"

namespace tidewell {
namespace {

// The log, by its descriptor: opened with O_APPEND, so every write goes to
// the end whatever the offset. Whoever can write the run's directory can
// move the name away, or put another file under it, while the run holds
// the file: the name is looked at again before a cut and after each write,
// and a write that went to a file that is no longer the log is taken back.
class PosixLogFile final : public LogFile {
 public:
  // `directory` is the platform's, which outlives every log file it opens.
  PosixLogFile(int fd, int directory, std::string name, const struct stat& opened)
      : fd_(fd),
        directory_(directory),
        name_(std::move(name)),
        device_(opened.st_dev),
        inode_(opened.st_ino) {}
  ~PosixLogFile() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixLogFile(const PosixLogFile&) = delete;
  PosixLogFile& operator=(const PosixLogFile&) = delete;

  Status Size(int64_t& size) override {
    struct stat st {};
    if (Retried([&] { return fstat(fd_, &st); }) != 0) return Failed(errno, FileOperation::kRead);
    size = st.st_size;
    return Status::Ok();
  }

  Status ReadAt(int64_t offset, std::span<char> into, size_t& got) override {
    got = 0;
    while (got < into.size()) {
      const ssize_t n = Retried([&] {
        return pread(fd_, into.data() + got, into.size() - got,
                     static_cast<off_t>(offset + static_cast<int64_t>(got)));
      });
      if (n < 0) return Failed(errno, FileOperation::kRead);
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return Status::Ok();
  }

  Status Truncate(int64_t size) override {
    // A cut cannot be taken back: made only on the log.
    if (Status named = StillTheLog(); !named.ok()) return named;
    if (Retried([&] { return ftruncate(fd_, static_cast<off_t>(size)); }) != 0) {
      return Failed(errno, FileOperation::kWrite);
    }
    return Status::Ok();
  }

  Status Append(std::string_view bytes, size_t& placed) override {
    placed = 0;
    // A write that takes nothing has found no room.
    int writes = 0;
    const auto write = [this, &writes](std::string_view rest) {
      ++writes;
      return WriteOnce(fd_, rest);
    };
    if (const uint32_t error = WriteAll(bytes, write, ENOSPC, placed); error != 0) {
      return Failed(static_cast<int>(error), FileOperation::kWrite);
    }
    Status named = StillTheLog();
    if (named.ok()) return named;
    // One write with O_APPEND put its bytes at the end at once: they are
    // the `placed` before the offset it left. Between several, another
    // program's bytes may stand, which are never cut.
    if (writes == 1 && CutBack(placed)) placed = 0;
    return named;
  }

  Status Sync() override {
    if (Retried([&] { return fdatasync(fd_); }) != 0) return Failed(errno, FileOperation::kWrite);
    return Status::Ok();
  }

  Status Close() override {
    if (fd_ < 0) return Refused(DosError::kInvalidHandle);
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is gone even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) return Failed(errno, FileOperation::kClose);
    return Status::Ok();
  }

 private:
  // Whether the name still leads to the file opened, and the file has no
  // other name, as the open checked: kAccessDenied without words when not,
  // the failure of a look that cannot be made.
  Status StillTheLog() const {
    struct stat named {};
    if (Retried([&] { return fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) !=
        0) {
      return errno == ENOENT ? Refused(DosError::kAccessDenied)
                             : Failed(errno, FileOperation::kWrite);
    }
    // The same file has the same count of names, however it is reached.
    if (named.st_dev != device_ || named.st_ino != inode_ || named.st_nlink != 1) {
      return Refused(DosError::kAccessDenied);
    }
    return Status::Ok();
  }

  // Takes the `placed` bytes just written in one write back off the file:
  // only when they are its last ones, the file ending where the write left
  // the offset, nothing written after by another program, whose bytes are
  // never cut. True when cut.
  bool CutBack(size_t placed) const {
    const off_t end = Retried([&] { return lseek(fd_, 0, SEEK_CUR); });
    struct stat now {};
    if (end < 0 || Retried([&] { return fstat(fd_, &now); }) != 0) return false;
    const off_t start = end - static_cast<off_t>(placed);
    if (now.st_size != end || start < 0) return false;
    return Retried([&] { return ftruncate(fd_, start); }) == 0;
  }

  int fd_;
  int directory_;
  std::string name_;
  dev_t device_;
  ino_t inode_;
};

bool DirectoryRemoved(int directory) {
  struct stat st {};
  return Retried([&] { return fstat(directory, &st); }) == 0 && st.st_nlink == 0;
}

// Whether another open file description has the file of this name open
// for writing: a Samba client that holds the log open to write, an editor
// that saves it. A read lease is refused exactly then, taken on a
// read-only descriptor before the run's own open for writing, and given
// back at once. Readers never stop the run. Where the run may not take a
// lease (neither the file's owner nor CAP_LEASE), or the file system has
// none, nothing is known; whatever keeps the open from being made is the
// run's own open's to meet. kLockViolation when the writer is another run,
// which holds the log's lock; kSharingViolation for any other writer.
DosError HeldForWriting(int directory, const std::string& path) {
  struct stat named {};
  // Never opened when it is not a regular file: the open proper refuses it.
  if (Retried([&] { return fstatat(directory, path.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0 ||
      !S_ISREG(named.st_mode)) {
    return DosError::kNone;
  }
  const UniqueFd fd(Retried([&] {
    return openat(directory, path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  }));
  if (!fd) return DosError::kNone;
  DosError held = DosError::kNone;
  if (Retried([&] { return fcntl(fd.get(), F_SETLEASE, F_RDLCK); }) == 0) {
    // Given back at once, not left to the close: a close that fails would
    // leave the run's own lease in the way of its open of the log.
    (void)Retried([&] { return fcntl(fd.get(), F_SETLEASE, F_UNLCK); });
  } else if (errno == EAGAIN) {
    held = DosError::kSharingViolation;
    // Another run is told as the lock it holds, as without this look.
    if (Retried([&] { return flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
      if (errno == EWOULDBLOCK) held = DosError::kLockViolation;
    }
  }
  return held;
}

// The look at an open file by its descriptor, through the same call as the
// look at its name: the two are compared, and a library that stands
// between the program and the system (faketime moves the times fstat
// returns, not fstatat's) must see them alike.
int LookThrough(int fd, struct stat& st) { return fstatat(fd, "", &st, AT_EMPTY_PATH); }

// The refusal of a file that another program holds a lease on, naming it.
Status LeaseHeld(int directory, const std::string& path) {
  struct stat named {};
  std::vector<LockHolder> holders;
  if (Retried([&] { return fstatat(directory, path.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) == 0) {
    holders = HoldersOf(ReadProcLocks(), named, HoldKind::kLease);
  }
  return Status::Error(
      DosError::kSharingViolation,
      HoldersWords(holders, "holds a lease on it", "another program holds a lease on it"));
}

// The checks of what was opened, then the lock; last, the name is looked
// at again, as postfix's safe_open does: it must still lead to the file
// opened, which must have no other name. Whoever can write the directory
// may swap a hard link of a file elsewhere in and out under the name, so
// that the open and the fstat each see one name.
bool SameChangeTime(const struct stat& a, const struct stat& b) {
  return a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

Status TakeOpened(int fd, int directory, const std::string& path, struct stat& st) {
  if (Status status = CheckOpenedFile(fd, true, st); !status.ok()) return status;
  // Another account's file, moved out of the directory once opened, would
  // take every later line with it; and root, in a directory that others
  // can write, would append to a file of theirs.
  if (StandingOf(st.st_uid, directory) == OwnerStanding::kOther) {
    return Refused(DosError::kAccessDenied);
  }
  // One run at a time: the lock is held until the file is closed. Another
  // run's lock is EWOULDBLOCK, a lock violation of the program's own, which
  // the system's words ("Resource temporarily unavailable") would not tell.
  if (Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    return errno == EWOULDBLOCK ? Refused(DosError::kLockViolation)
                                : Failed(errno, FileOperation::kOpen);
  }
  struct stat named {};
  if (Retried([&] { return fstatat(directory, path.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0) {
    // Gone since the open: what was opened is no longer the log.
    return errno == ENOENT ? Refused(DosError::kAccessDenied) : Failed(errno, FileOperation::kOpen);
  }
  // A link made or removed since the first look changed the file's change
  // time: the kernel drops a name's link before the name itself goes, so a
  // name swapped in and out can show one link for a moment, but never the
  // same change time.
  if (named.st_dev != st.st_dev || named.st_ino != st.st_ino || named.st_nlink != 1 ||
      !SameChangeTime(named, st)) {
    return Refused(DosError::kAccessDenied);
  }
  struct stat again {};
  if (Retried([&] { return LookThrough(fd, again); }) != 0) {
    return Failed(errno, FileOperation::kOpen);
  }
  if (again.st_nlink != 1 || !SameChangeTime(again, st)) return Refused(DosError::kAccessDenied);
  return Status::Ok();
}

}  // namespace

OwnerStanding StandingOf(uid_t owner, int directory) {
  if (owner == geteuid()) return OwnerStanding::kRunAccount;
  struct stat st {};
  // The directory as the run holds it, AT_FDCWD where it could not be opened.
  if (Retried([&] { return fstatat(directory, "", &st, AT_EMPTY_PATH); }) == 0 &&
      st.st_uid == owner) {
    return OwnerStanding::kDirectoryOwner;
  }
  return OwnerStanding::kOther;
}

Status CheckOpenedFile(int fd, bool for_writing, struct stat& st) {
  if (Retried([&] { return LookThrough(fd, st); }) != 0) return Failed(errno, FileOperation::kOpen);
  const OpenedFileFacts facts{S_ISREG(st.st_mode), static_cast<uint32_t>(st.st_nlink),
                              !for_writing || (st.st_mode & S_IWUSR) != 0};
  if (Status status = CheckOpenedLog(facts); !status.ok()) return status;
  const int flags = Retried([&] { return fcntl(fd, F_GETFL); });
  if (flags == -1 || Retried([&] { return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) == -1) {
    return Failed(errno, FileOperation::kOpen);
  }
  return Status::Ok();
}

Status OpenLogFile(int directory, std::string_view name, bool create,
                   std::unique_ptr<LogFile>& file) {
  const std::string path(name);
  // Everyone who can write the directory chooses what stands under this
  // name.
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  int error = 0;
  DosError held = DosError::kNone;
  const FileOperation operation = OpenOrCreate(create, [&](bool make) {
    // A file that is there may be held open for writing by another program.
    if (!make) held = HeldForWriting(directory, path);
    if (held != DosError::kNone) return OpenAttempt::kFailed;
    // The mode counts only for a file the call makes.
    const int flags = make ? kFlags | O_CREAT | O_EXCL : kFlags;
    fd = Retried([&] { return openat(directory, path.c_str(), flags, 0644); });
    error = fd < 0 ? errno : 0;
    if (fd >= 0) return OpenAttempt::kOpened;
    return make && error == EEXIST ? OpenAttempt::kExists : OpenAttempt::kFailed;
  });
  // Another program's writes would land beside the run's, or over them:
  // refused as Windows refuses to share a file open for writing.
  if (held == DosError::kSharingViolation) {
    return Status::Error(held, "another program has it open for writing");
  }
  if (held != DosError::kNone) return Refused(held);
  // A lease of another program's (Samba's kernel oplocks, a program that
  // reads it under a lease), which an open that may not wait is told so:
  // named, never taken for another run.
  if (fd < 0 && error == EWOULDBLOCK) return LeaseHeld(directory, path);
  if (fd < 0) {
    // DOS tells a file that is missing from a directory that is gone, and
    // so does ENOTDIR.
    if (error == ENOENT && DirectoryRemoved(directory)) error = ENOTDIR;
    // A link, refused by O_NOFOLLOW: the program's own refusal, which the
    // system's words ("Too many levels of symbolic links") would not tell.
    if (error == ELOOP) return Refused(DosError::kAccessDenied);
    return Failed(error, operation);
  }
  UniqueFd opened(fd);
  struct stat st {};
  if (Status status = TakeOpened(opened.get(), directory, path, st); !status.ok()) return status;
  file = std::make_unique<PosixLogFile>(opened.release(), directory, path, st);
  return Status::Ok();
}

}  // namespace tidewell
