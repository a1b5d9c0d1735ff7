#include "platform/posix/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/column_text.h"
#include "platform/posix/posix_removal_claim.h"
#include "platform/system_platform.h"

namespace tidewell {

WriteStep WriteOnce(int fd, std::string_view bytes) {
  const ssize_t n = Retried([&] { return write(fd, bytes.data(), bytes.size()); });
  if (n < 0) return WriteStep{0, static_cast<uint32_t>(errno)};
  return WriteStep{static_cast<size_t>(n), 0};
}

void FillEntryFromStat(std::string_view name, const struct stat& st, LocalTimes& local_times,
                       DirectoryEntry& entry) {
  entry.name.assign(name);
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
  entry.read_only = entry.hidden = entry.system = entry.archive = entry.marked_directory = false;
  entry.links = static_cast<uint32_t>(st.st_nlink);
  entry.modified = local_times.At(st.st_mtim.tv_sec);
  entry.size = st.st_size;
}

namespace {

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

// Whether an entry that the run finds where a regular file was listed can
// be opened without a look by name first (fstatat). The open itself asks
// for no side effect: read-only, O_NONBLOCK (a FIFO's open does not wait),
// O_NOFOLLOW (a symbolic link is refused with ELOOP), O_NOCTTY (no
// terminal becomes the controlling one); a socket refuses it (ENXIO); and
// the fstat under the claim tells a directory or a FIFO, which is then let
// go and removed unopened. What an open alone can do is a device's (a tape
// rewinds at its close), so the look may go only where no other account
// can plant a device node under a mail file's name:
// - nobody makes one without CAP_MKNOD in the first user namespace (a
//   container's root included; the whiteout 0:0 that anyone may make has
//   no driver, and its open fails with ENXIO);
// - a device node that root made can come in only by a link or a rename on
//   the mail's own file system: the devices of /dev are on devtmpfs, and
//   neither crosses file systems (EXDEV); a rename needs the right to write
//   the directory that holds it, which root's device directories deny;
// - a hard link to a device node of another account is refused by
//   fs.protected_hardlinks (on by systemd's defaults, Debian's among them),
//   which lets only a file's owner link anything but a regular file.
// So the look is made only where fs.protected_hardlinks is off, or cannot
// be read (read once, at start, before the confinement hides /proc).
bool HardLinksProtected() {
  const UniqueFd fd(
      Retried([] { return open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC); }));
  if (!fd) return false;
  char value[4] = {};
  const ssize_t got = Retried([&] { return read(fd.get(), value, sizeof value); });
  return got > 0 && value[0] >= '1' && value[0] <= '9';
}

}  // namespace

std::string NameOfAccount(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd account {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

PosixPlatform::PosixPlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
  // The lease's signal, whose default ends the process, first of all.
  IgnoreLeaseBreaks();
  // SIGTERM, SIGINT, SIGHUP and SIGQUIT wait for a removal's line and for
  // the screen's kept lines, through one handler set once (ending_signals).
  ending_signals::Catch();
  // Before anything is opened: a closed standard descriptor would otherwise
  // be handed to the directory or the log, and the screen text would go
  // into the log.
  OpenMissingStandardDescriptors();
  directory_.reset(Retried([] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  // A directory we may search but not list still has its files.
  if (directory_.get() < 0) {
    directory_.reset(Retried([] { return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  }
  // Not owned: nothing to close.
  if (directory_.get() < 0) directory_.reset(AT_FDCWD);
  // A reader that goes away must not kill the run between a deletion and
  // its log line.
  std::signal(SIGPIPE, SIG_IGN);
  // A log past the file-size limit is a full disk, reported as such, not a
  // silent death between a deletion and its line.
  std::signal(SIGXFSZ, SIG_IGN);
  if (stdout_terminal_) {
    width_ = TerminalWidth(STDOUT_FILENO, width_);
    cursor_moves_ = TerminalKnown(std::getenv("TERM"));
  }
  utf8_console_ = LocaleIsUtf8();
  look_before_open_ = !HardLinksProtected();
}

PosixPlatform::~PosixPlatform() = default;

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

void PosixPlatform::ConsoleMoveToColumn(int from, int to) {
  if (cursor_moves_) {
    std::string move = "\r";
    if (to > 1) move += "\x1b[" + std::to_string(to - 1) + "C";
    ScreenWrite(move);
    return;
  }
  ScreenWrite(ColumnMoveAsText(from, to));
}

Status PosixPlatform::EnterDirectory(std::string_view path) {
  const std::string where(path);
  // Opened as the directory of the run is at start, a directory we may
  // search but not list included; entered only once it is open, so that a
  // failure leaves the run where it was.
  UniqueFd entered(Retried(
      [&] { return openat(directory_.get(), where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!entered && errno == EACCES) {
    entered.reset(Retried(
        [&] { return openat(directory_.get(), where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  }
  if (!entered) return Failed(errno, FileOperation::kLookUp);
  if (Retried([&] { return fchdir(entered.get()); }) != 0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  directory_ = std::move(entered);
  return Status::Ok();
}

Status ReadDirectoryAt(int directory, const NameVisitor& visit) {
  const UniqueFd listing(
      Retried([&] { return openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!listing) return Failed(errno, FileOperation::kLookUp);
  // Read with getdents64 itself rather than through a directory stream, so
  // that an interrupted read is seen and made again: it read nothing and
  // moved nothing.
  alignas(struct dirent64) char buffer[32768];
  Status result;
  for (;;) {
    const ssize_t got = Retried([&] { return getdents64(listing.get(), buffer, sizeof buffer); });
    if (got == 0) break;
    if (got < 0) {
      // The directory was removed while it was read: its end, as the C
      // library's readdir takes it.
      if (errno != ENOENT) result = Failed(errno, FileOperation::kLookUp);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      visit(d->d_name);
      at += d->d_reclen;
    }
  }
  return result;
}

Status PosixPlatform::ReadDirectory(const NameVisitor& visit) {
  return ReadDirectoryAt(directory_.get(), visit);
}

Status PosixPlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  // The listing looks at every match: a short name's path is made on the
  // stack.
  char short_path[16];
  std::string long_path;
  const char* path = short_path;
  if (name.size() < sizeof short_path) {
    short_path[name.copy(short_path, name.size())] = '\0';
  } else {
    long_path.assign(name);
    path = long_path.c_str();
  }
  struct stat st {};
  return LookUpAt(path, name, entry, st);
}

Status PosixPlatform::LookUpAt(const char* path, std::string_view name, DirectoryEntry& entry,
                               struct stat& st) {
  if (Retried([&] { return fstatat(directory_.get(), path, &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  FillEntryFromStat(name, st, local_times_, entry);
  return Status::Ok();
}

Status PosixPlatform::OwnerOf(std::string_view name, FileOwner& owner) {
  const std::string path(name);
  struct stat st {};
  if (Retried([&] { return fstatat(directory_.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  owner.standing = StandingOf(st.st_uid, directory_.get());
  owner.account = accounts_.WordsFor(st.st_uid);
  return Status::Ok();
}

// From just before a removal to its log line, an ending signal is only
// noted, and acts once the hold is destroyed (ending_signals): no call is
// made for it. A signal noted before the hold, while the screen kept lines,
// acts before the removal, once they are out.
class PosixPlatform::HeldSignals final : public SignalHold {
 public:
  explicit HeldSignals(ScreenWriter& screen) : screen_(screen) {
    if (ending_signals::Noted() != 0) screen_.WriteOut();
    ending_signals::HoldRemoval(true);
  }
  ~HeldSignals() override {
    ending_signals::HoldRemoval(false);
    // The kept screen lines go out before the signal acts.
    if (ending_signals::Noted() != 0) screen_.WriteOut();
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  bool Waiting() const override { return ending_signals::Noted() != 0; }

 private:
  ScreenWriter& screen_;
};

std::unique_ptr<SignalHold> PosixPlatform::HoldSignals() {
  return std::make_unique<HeldSignals>(screen_);
}

// Asked of the entry as the run's calls would meet it: with the effective
// account's rights (AT_EACCESS), as a run under sudo or setpriv has them.
// A directory's entries are made and removed with write and search rights.
WriteAccess PosixPlatform::WriteAccessOf(std::string_view name) {
  WriteAccess access;
  const std::string path = name.empty() ? std::string(".") : std::string(name);
  struct stat st {};
  if (Retried([&] { return fstatat(directory_.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    if (errno != ENOENT) access.words = std::strerror(errno);
    return access;
  }
  access.there = true;
  access.own = st.st_uid == geteuid();
  access.owner = NameOfAccount(st.st_uid);
  if (!S_ISLNK(st.st_mode)) {
    const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    access.may_write =
        Retried([&] { return faccessat(directory_.get(), path.c_str(), wanted, AT_EACCESS); }) == 0;
    if (!access.may_write && errno != EACCES && errno != EPERM) {
      access.words = std::strerror(errno);
    }
  }
  // The same entry read through the other call that a run uses: a library
  // that fakes the time shifts the one and not the other.
  struct stat looked {};
  if (Retried([&] { return lstat(path.c_str(), &looked); }) == 0 && looked.st_ino == st.st_ino) {
    access.times_agree =
        looked.st_ctim.tv_sec == st.st_ctim.tv_sec && looked.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
  }
  if (!access.times_agree) {
    access.times_words =
        "times read two ways differ, as under faketime without NO_FAKE_STAT=1: the log's lines "
        "show the dates faketime gives the files";
    access.times_fix = "set NO_FAKE_STAT=1 beside faketime, for the files' own dates";
  }
  return access;
}

// HoldingPlace::Open without making it: a directory opened to read, never
// a FIFO waited on, and nothing locked.
HoldingPlaceLook PosixPlatform::HoldingPlaceHere() {
  HoldingPlaceLook look;
  HoldingPlace place;
  const Status opened = place.Open(directory_.get(), false);
  if (opened.ok()) {
    look.state = HoldingPlaceState::kOwn;
    return look;
  }
  if (opened.code() == DosError::kFileNotFound) {
    look.state = HoldingPlaceState::kMissing;
    return look;
  }
  look.state = HoldingPlaceState::kRefused;
  look.words = opened.words();
  const std::string name(kHoldingPlaceName);
  struct stat st {};
  if (Retried([&] { return fstatat(directory_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return look;
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  if (S_ISLNK(st.st_mode)) {
    look.words = "a symbolic link, not followed";
  } else if (!S_ISDIR(st.st_mode)) {
    look.words = "not a directory";
  } else if (st.st_uid != geteuid()) {
    look.words = NameOfAccount(st.st_uid) + "'s, not " + NameOfAccount(geteuid()) + "'s";
  } else if ((st.st_mode & 077) != 0) {
    look.words = std::string("open to other accounts (mode ") + mode + ")";
  }
  return look;
}

std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

}  // namespace tidewell
