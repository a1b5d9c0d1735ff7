#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"

namespace tidewell {
namespace {

DirectoryEntry EntryFromStat(std::string_view name, const struct stat& st) {
  DirectoryEntry entry;
  entry.name = std::string(name);
  if (S_ISDIR(st.st_mode)) {
    entry.kind = EntryKind::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.kind = EntryKind::kRegular;
  } else if (S_ISLNK(st.st_mode)) {
    entry.kind = EntryKind::kSymlink;
  } else {
    entry.kind = EntryKind::kOther;
  }
  entry.owner_writable = (st.st_mode & S_IWUSR) != 0;
  entry.modified = LocalTimeOf(st.st_mtim.tv_sec);
  entry.size = st.st_size;
  return entry;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The screen is a courtesy; a closed or full standard output must not
    // stop the run half way through its work.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

DosError DosErrorFromErrno(int error, FileOperation operation) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      // Creating a file fails this way only when its directory is gone.
      return operation == FileOperation::kCreate ? DosError::kPathNotFound
                                                 : DosError::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return DosError::kAccessDenied;
    case ETXTBSY:
    case EBUSY:
      return DosError::kSharingViolation;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK:
      return DosError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
      // No room for a new entry, or no room for the bytes.
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull
                                                 : DosError::kDiskFull;
    case EFBIG:
      return DosError::kDiskFull;
    case EBADF:
      return DosError::kInvalidHandle;
    default:
      return DosError::kGeneralFailure;
  }
}

LocalDateTime LocalTimeOf(int64_t seconds) {
  // Years beyond what the C library can express lie far after or far before
  // any clock; they stand at the ends of the range a date can show.
  static constexpr LocalDateTime kLatest{9999, 12, 31, 23, 59, 59};
  static constexpr LocalDateTime kEarliest{0, 1, 1, 0, 0, 0};
  const auto when = static_cast<time_t>(seconds);
  struct tm parts {};
  if (static_cast<int64_t>(when) != seconds || localtime_r(&when, &parts) == nullptr) {
    return seconds > 0 ? kLatest : kEarliest;
  }
  const int64_t year = int64_t{parts.tm_year} + 1900;
  if (year > kLatest.year) return kLatest;
  if (year < kEarliest.year) return kEarliest;
  return LocalDateTime{static_cast<int>(year), parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

PosixPlatform::PosixPlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
  // Before anything is opened: a closed standard descriptor would otherwise
  // be handed to the directory or the log, and the screen text would go
  // into the log.
  OpenMissingStandardDescriptors();
  directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  // A directory we may search but not list still has its files.
  if (directory_ < 0) directory_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) directory_ = AT_FDCWD;
  // A reader that goes away must not kill the run between a deletion and
  // its log line.
  std::signal(SIGPIPE, SIG_IGN);
  // A log past the file-size limit is a full disk, reported as such, not a
  // silent death between a deletion and its line.
  std::signal(SIGXFSZ, SIG_IGN);
  if (stdout_terminal_) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      width_ = size.ws_col;
    }
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      utf8_terminal_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
  }
}

PosixPlatform::~PosixPlatform() {
  if (directory_ >= 0) close(directory_);
}

ClockReading PosixPlatform::Now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The pruning pass reads the clock for every entry; within one second
  // the local time is the same, so the time zone is consulted once a second.
  if (now.tv_sec != clock_second_) {
    clock_second_ = now.tv_sec;
    clock_local_ = LocalTimeOf(now.tv_sec);
  }
  return ClockReading{clock_local_, static_cast<int>(now.tv_nsec / 10000000)};
}

void PosixPlatform::ErrorWrite(std::string_view bytes) {
  WriteAll(STDERR_FILENO, bytes);
}

void PosixPlatform::ConsoleWrite(std::string_view bytes) {
  if (utf8_terminal_) {
    WriteAll(STDOUT_FILENO, Cp437ToUtf8(bytes));
  } else {
    WriteAll(STDOUT_FILENO, bytes);
  }
}

void PosixPlatform::ConsoleMoveToColumn(int from, int to) {
  if (stdout_terminal_) {
    std::string move = "\r";
    if (to > 1) move += "\x1b[" + std::to_string(to - 1) + "C";
    WriteAll(STDOUT_FILENO, move);
    return;
  }
  // In a file the cursor can only go forward, by blanks; going back starts
  // the line over, as a teletype would.
  if (to > from) {
    WriteAll(STDOUT_FILENO, std::string(to - from, ' '));
  } else if (to < from) {
    std::string restart(to, ' ');
    restart[0] = '\r';
    WriteAll(STDOUT_FILENO, restart);
  }
}

int PosixPlatform::ConsoleWidth() { return width_; }
bool PosixPlatform::StdinRedirected() { return !stdin_terminal_; }
bool PosixPlatform::StdoutRedirected() { return !stdout_terminal_; }

void PosixPlatform::WaitForKey() {
  const struct timespec pause {0, 250000000};
  nanosleep(&pause, nullptr);
  struct termios saved {};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool PosixPlatform::ReadDirectory(const NameFilter& wanted,
                                  std::vector<DirectoryEntry>& entries) {
  const int listing = openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
  while (const struct dirent* d = readdir(dir)) {
    const std::string_view name = d->d_name;
    if (!wanted(name)) continue;
    struct stat st {};
    // Gone since it was read: it is no longer there to be found.
    if (fstatat(directory_, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back(EntryFromStat(name, st));
  }
  closedir(dir);
  return true;
}

DosError PosixPlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  const std::string path(name);
  struct stat st {};
  if (fstatat(directory_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return DosErrorFromErrno(errno, FileOperation::kLookUp);
  }
  entry = EntryFromStat(name, st);
  return DosError::kNone;
}

DosError PosixPlatform::RemoveEntry(std::string_view name) {
  const std::string path(name);
  if (unlinkat(directory_, path.c_str(), 0) != 0) {
    return DosErrorFromErrno(errno, FileOperation::kRemove);
  }
  return DosError::kNone;
}

bool PosixPlatform::DirectoryRemoved() const {
  struct stat st {};
  return fstat(directory_, &st) == 0 && st.st_nlink == 0;
}

DosError PosixPlatform::OpenFile(std::string_view name, bool create,
                                 int& handle) {
  const std::string path(name);
  // Everyone who can write the directory chooses what stands under this
  // name: never follow a link, never wait on a FIFO, never take a terminal
  // as the controlling one.
  constexpr int kFlags =
      O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  if (create) {
    fd = openat(directory_, path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    // Somebody made it meanwhile: open what is there, by the same rules.
    if (fd < 0 && errno == EEXIST) create = false;
  }
  if (!create) fd = openat(directory_, path.c_str(), kFlags);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && DirectoryRemoved()) return DosError::kPathNotFound;
    // The last name is a symbolic link.
    if (error == ELOOP) return DosError::kAccessDenied;
    return DosErrorFromErrno(error, create ? FileOperation::kCreate
                                           : FileOperation::kOpen);
  }
  // Only a regular file is a log. DOS refuses to open a read-only file for
  // writing, whoever asks; the owner write bit is that attribute here.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    close(fd);
    return DosError::kAccessDenied;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int error = errno;
    close(fd);
    return DosErrorFromErrno(error, FileOperation::kOpen);
  }
  // One run at a time: the lock is held until the file is closed.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    close(fd);
    return error == EWOULDBLOCK ? DosError::kLockViolation
                                : DosErrorFromErrno(error, FileOperation::kOpen);
  }
  handle = fd;
  return DosError::kNone;
}

DosError PosixPlatform::FileSize(int handle, int64_t& size) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno, FileOperation::kRead);
  size = st.st_size;
  return DosError::kNone;
}

DosError PosixPlatform::ReadAt(int handle, int64_t offset, std::span<char> into,
                               size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n = pread(handle, into.data() + got, into.size() - got,
                            static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, FileOperation::kRead);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Truncate(int handle, int64_t size) {
  if (ftruncate(handle, static_cast<off_t>(size)) != 0) {
    return DosErrorFromErrno(errno, FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Append(int handle, std::string_view bytes) {
  const off_t start = lseek(handle, 0, SEEK_END);
  if (start < 0) return DosErrorFromErrno(errno, FileOperation::kWrite);
  size_t written = 0;
  DosError error = DosError::kNone;
  while (written < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = DosErrorFromErrno(errno, FileOperation::kWrite);
      break;
    }
    // A write that takes nothing has found no room.
    if (n == 0) {
      error = DosError::kDiskFull;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // Half a line would run into the next run's first one.
  if (error != DosError::kNone && written > 0) (void)ftruncate(handle, start);
  return error;
}

DosError PosixPlatform::SyncFile(int handle) {
  while (fdatasync(handle) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError PosixPlatform::CloseFile(int handle) {
  // On Linux the handle is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) {
    return DosErrorFromErrno(errno, FileOperation::kClose);
  }
  return DosError::kNone;
}

}  // namespace tidewell
