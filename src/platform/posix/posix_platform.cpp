#include "platform/posix/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
#include "dos/cp437.h"
#include "dos/dos_attrib.h"
#include "platform/posix/posix_accounts.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_confine.h"
#include "platform/posix/posix_holding_place.h"
#include "platform/posix/posix_locale.h"
#include "platform/posix/posix_lock_holders.h"
#include "platform/posix/posix_log_file.h"
#include "platform/posix/posix_read_file.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/posix_time_zone.h"
#include "platform/system_platform.h"

namespace tidewell {

Status Failed(int error, FileOperation operation) {
  return Status::Error(DosErrorFromErrno(error, operation), std::strerror(error));
}

WriteStep WriteOnce(int fd, std::string_view bytes) {
  const ssize_t n = Retried([&] { return write(fd, bytes.data(), bytes.size()); });
  if (n < 0) return WriteStep{0, static_cast<uint32_t>(errno)};
  return WriteStep{static_cast<size_t>(n), 0};
}

namespace {

// Fills `entry` in place: the listing looks at every match, and a
// DirectoryEntry made and moved for each costs more than the fields.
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
  entry.modified = local_times.Of(st.st_mtim.tv_sec);
  entry.size = st.st_size;
}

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

namespace {

// An account's name from the system's accounts, or its number.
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

}  // namespace

// The run's directory is the current directory as it was opened at start:
// every later look-up, removal and open is made relative to that handle, so
// a path changed under the run cannot lead it elsewhere.
class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(std::vector<std::string> arguments);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ClockReading Now() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override {
    return CheckTimeZone(std::getenv("TZ"), std::getenv("TZDIR"));
  }
  std::vector<std::string> Arguments() override { return arguments_; }
  CommandLineConventions Conventions() override { return {}; }
  std::string ShownWord(std::string_view word) override {
    return utf8_console_ ? Utf8ToCp437(word) : std::string(word);
  }

  void ConsoleWrite(std::string_view bytes) override {
    ScreenWrite(ScreenText(utf8_console_, bytes));
  }
  std::string ScreenFailure() override {
    screen_.WriteOut();
    return screen_.error() == 0 ? std::string() : std::string(std::strerror(screen_.error()));
  }
  bool EightBitControls() override { return !utf8_console_; }
  void ErrorWrite(std::string_view bytes) override {
    // After the screen's lines before it, as the run wrote them, for
    // whoever reads both in one place (2>&1).
    screen_.WriteOut();
    (void)WriteAllTo(STDERR_FILENO, ErrorText(utf8_console_, bytes));
  }
  // A terminal shows each line as it comes, as a person watching expects.
  void BatchScreen(bool on) override { screen_.Batch(on && !stdout_terminal_); }
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width_; }
  bool StdinRedirected() override { return !stdin_terminal_; }
  bool StdoutRedirected() override { return !stdout_terminal_; }
  void WaitForKey() override {
    screen_.WriteOut();
    WaitForKeyOnTerminal();
  }

  Status EnterDirectory(std::string_view path) override;
  Status ReadDirectory(const NameVisitor& visit) override;
  Status LookUp(std::string_view name, DirectoryEntry& entry) override;
  ConfinementSupport ConfinementHere() override { return ProbeConfinement(); }
  bool ConfineToRunDirectory(bool may_change) override {
    // A run that writes its log may have to name the log's owner, whose
    // name cannot be read once the run is confined.
    if (may_change) accounts_.Keep();
    return directory_.get() != AT_FDCWD && ConfineBeneath(directory_.get(), may_change);
  }
  Status ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  Status ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  std::unique_ptr<SignalHold> HoldSignals() override;
  Status HoldDirectoryForRemoval() override;
  Status FinishHeldFiles(std::vector<HeldFile>& finished) override;
  InUseSupport InUseCheckHere() override;
  std::string AccountName() override { return NameOfAccount(geteuid()); }
  WriteAccess WriteAccessOf(std::string_view name) override;
  HoldingPlaceLook HoldingPlaceHere() override;
  Status OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) override {
    return OpenLogFile(directory_.get(), name, create, file);
  }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) override {
    return OpenReadOnlyFile(directory_.get(), name, file);
  }
  Status OwnerOf(std::string_view name, FileOwner& owner) override;

 private:
  class Claim;
  class HeldSignals;
  // The refusal of a directory that another program holds locked.
  Status DirectoryHeld() const;
  // The claim itself, for a removal or a preview alike.
  Status LookAndHold(std::string_view name, DirectoryEntry& entry,
                     std::unique_ptr<RemovalClaim>& claim);
  // LookUp of `path` (the name, terminated), with what the system said.
  Status LookUpAt(const char* path, std::string_view name, DirectoryEntry& entry, struct stat& st);
  // LookUp, with the kept DOS attributes of its user.DOSATTRIB.
  Status LookUpWithDosAttrib(std::string_view name, DirectoryEntry& entry, struct stat& st);
  // The claim of an entry that is not held open; `in_use` as found.
  Status ClaimUnopened(std::string_view name, bool in_use, InUseCheck check, DirectoryEntry& entry,
                       std::unique_ptr<RemovalClaim>& claim);
  // The claim of the entry opened as `opened`, which `named` described
  // where it was looked at by name first.
  Status ClaimOpened(std::string_view name, UniqueFd opened, const struct stat* named,
                     DirectoryEntry& entry, std::unique_ptr<RemovalClaim>& claim);
  void ScreenWrite(std::string_view bytes) { screen_.Write(bytes); }

  std::vector<std::string> arguments_;
  UniqueFd directory_;
  // The run's directory is held exclusively against previews (flock), from
  // the first claim for a removal on.
  bool holds_directory_ = false;
  ScreenWriter screen_{STDOUT_FILENO};
  bool stdin_terminal_ = false;
  bool stdout_terminal_ = false;
  bool utf8_console_ = false;
  bool cursor_moves_ = false;  // a terminal that takes cursor escapes
  int width_ = 80;
  int64_t clock_second_ = -1;
  LocalDateTime clock_local_;
  LocalTimes local_times_;  // of the entries' time stamps
  // A mail file is looked at by name before it is opened: only where
  // another account could plant a device node (HardLinksProtected).
  bool look_before_open_ = true;
  // Of the run's directory once made or found; a -C entered before any
  // removal, so never another directory's.
  HoldingPlace holding_;
  AccountNames accounts_;
};

// The kept DOS attributes from what reading user.DOSATTRIB gave: `length`
// bytes of `value`, or -1 and errno. Samba keeps there what its DOS and
// Windows clients set, and Wine what its programs set. An entry with no
// such value, on a file system without extended attributes, or with a value
// that cannot be read (ParseDosAttrib), has the mode's alone; any other
// failure to read it is the look's failure.
Status TakeDosAttrib(ssize_t length, const char* value, DirectoryEntry& entry) {
  if (length < 0) {
    const int error = errno;
    // No attribute set, none supported here, or too big to be one: the
    // mode alone, as before Samba or Wine ever touched the file.
    if (error == ENODATA || error == ENOTSUP || error == ERANGE) return Status::Ok();
    // A file gone between the two calls is not there, like any other. Any
    // other failure leaves the attributes unknown, and a file that a client
    // marked to keep must not pass for an ordinary one.
    return Failed(error, FileOperation::kLookUp);
  }
  if (const std::optional<uint8_t> attributes =
          ParseDosAttrib(std::string_view(value, static_cast<size_t>(length)))) {
    entry.read_only = (*attributes & kAttributeReadOnly) != 0;
    entry.hidden = (*attributes & kAttributeHidden) != 0;
    entry.system = (*attributes & kAttributeSystem) != 0;
    entry.archive = (*attributes & kAttributeArchive) != 0;
    entry.marked_directory = (*attributes & kAttributeDirectory) != 0;
  }
  return Status::Ok();
}

// Whether another open file description of `fd`'s file exists, by a write
// lease, which the kernel grants only when none does. `leased` when it was
// granted; `check` says what in_use rests on.
Status TakeLease(int fd, bool& leased, bool& in_use, InUseCheck& check) {
  leased = in_use = false;
  check = InUseCheck::kChecked;
  if (Retried([&] { return fcntl(fd, F_SETLEASE, F_WRLCK); }) == 0) {
    leased = true;
    return Status::Ok();
  }
  switch (const int error = errno) {
    case EAGAIN:
      // Another open file description of it exists.
      in_use = true;
      return Status::Ok();
    case EINVAL:
    case ENOSYS:
    case ENOTSUP:
      // No leases on this file system: nothing is known.
      check = InUseCheck::kNoLeases;
      return Status::Ok();
    case EACCES:
    case EPERM:
      // None for this run, which neither owns the file nor has CAP_LEASE.
      check = InUseCheck::kNotPermitted;
      return Status::Ok();
    default:
      return Failed(error, FileOperation::kLookUp);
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
      return DosError::kPathNotFound;
    case ELOOP:
      // Every name the program opens is one of its own directory's, opened
      // without following a link: a link stands there and is refused.
      return operation == FileOperation::kOpen || operation == FileOperation::kCreate
                 ? DosError::kAccessDenied
                 : DosError::kGeneralFailure;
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
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull : DosError::kDiskFull;
    case EFBIG:
      return DosError::kDiskFull;
    case EBADF:
      return DosError::kInvalidHandle;
    default:
      return DosError::kGeneralFailure;
  }
}

PosixPlatform::PosixPlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
  // A program that opens a mail file while the run holds its lease for the
  // delete breaks the lease, and the kernel says so with SIGIO, whose
  // default is to end the process: ignored first of all, before any call.
  // The run asks the lease itself (F_GETLEASE) after the move aside.
  std::signal(SIGIO, SIG_IGN);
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

Status PosixPlatform::LookUpWithDosAttrib(std::string_view name, DirectoryEntry& entry,
                                          struct stat& st) {
  const std::string looked(name);
  if (Status status = LookUpAt(looked.c_str(), name, entry, st); !status.ok()) return status;
  const std::string path(name);
  // Every form Samba and Wine write fits with room to spare (Samba's
  // longest, its old version 2 with a short name, under 100 bytes); a value
  // that does not fit is none of theirs.
  char value[256];
  // There is no lgetxattr relative to a directory handle, so the name is
  // taken from the current directory. That is the run's directory itself,
  // as directory_.get() is, even after a rename: directory_.get() was opened as ".",
  // and the current directory changes only with it (EnterDirectory).
  const ssize_t length =
      Retried([&] { return lgetxattr(path.c_str(), kDosAttribName, value, sizeof value); });
  return TakeDosAttrib(length, value, entry);
}

// The hold on one mail file, from its look-up to its removal: the
// descriptor that carries the lease, when one was taken. Remove lets go of
// it: a file moved aside is never without a name, so nothing is watched
// after (a program that opens it later gets the held file, and the next
// run puts back what it wrote).
class PosixPlatform::Claim final : public RemovalClaim {
 public:
  // `holding` set: a regular file, moved aside there as `stamp` shows it
  // rather than unlinked.
  Claim(int directory, std::string name, int fd, bool leased, bool in_use, InUseCheck check,
        HoldingPlace* holding = nullptr, HeldStamp stamp = {})
      : directory_(directory),
        name_(std::move(name)),
        fd_(fd),
        leased_(leased),
        in_use_(in_use),
        check_(check),
        holding_(holding),
        stamp_(stamp) {}
  void Hold(HoldingPlace* holding, const HeldStamp& stamp) {
    holding_ = holding;
    stamp_ = stamp;
  }
  ~Claim() override { Release(); }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool InUse() const override { return in_use_; }
  InUseCheck Check() const override { return check_; }
  // Nothing is removed without a name while another program opens it: a
  // regular file is moved aside, and only what is not one is unlinked.
  bool OpenedDuringRemoval() const override { return false; }

  Status Remove() override {
    if (in_use_) {
      Release();
      return Refused(DosError::kSharingViolation);
    }
    // The lease stays held across the move aside (or the unlink of what
    // is not a regular file), so whoever opens the file meanwhile waits.
    if (holding_ != nullptr) {
      if (Status held = holding_->MoveAside(directory_, name_, stamp_, held_); !held.ok()) {
        Release();
        return held;
      }
    } else if (Retried([&] { return unlinkat(directory_, name_.c_str(), 0); }) != 0) {
      const int error = errno;
      Release();
      return Failed(error, FileOperation::kRemove);
    }
    // An open that met the lease from its grant to now waits for it, and
    // the lease says so by breaking: that program is opening the file,
    // which is in use. The file goes back under its name before the lease
    // is let go, so that the program opens the file it looked for; where
    // the name was taken meanwhile it stays held, and the next run puts
    // back what is written to it. One question, after the move, sees every
    // open from the grant on: one before the move as well, which a second
    // question before it would only have seen sooner. A lease that cannot
    // be asked has told nothing: the file goes back, and the failure is
    // told as itself.
    if (leased_) {
      const int lease = Retried([&] { return fcntl(fd_, F_GETLEASE); });
      const int error = errno;
      const bool breaking = lease != F_WRLCK;
      if (breaking && holding_ != nullptr && holding_->PutBack(directory_, held_, name_) == 0) {
        in_use_ = lease != -1;
        Release();
        return lease == -1 ? Failed(error, FileOperation::kRemove)
                           : Refused(DosError::kSharingViolation);
      }
    }
    // Given back with the close, which wakes an opener that met the lease
    // just now: it gets the held file.
    Release();
    return Status::Ok();
  }

 private:
  void Release() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
  }

  int directory_;
  std::string name_;
  int fd_;
  bool leased_;
  bool in_use_;
  InUseCheck check_;
  HoldingPlace* holding_;
  HeldStamp stamp_;
  std::string held_;  // its name in the holding place, once there
};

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

// The preview's hold on the run's directory, shared, for the moments of one
// look: let go after the claim it wraps, whose descriptor and lease a run
// that removes must never meet.
class PreviewClaim final : public RemovalClaim {
 public:
  PreviewClaim(int directory, std::unique_ptr<RemovalClaim> claim)
      : directory_(directory), claim_(std::move(claim)) {}
  ~PreviewClaim() override {
    claim_.reset();
    (void)flock(directory_, LOCK_UN);
  }
  PreviewClaim(const PreviewClaim&) = delete;
  PreviewClaim& operator=(const PreviewClaim&) = delete;

  bool InUse() const override { return claim_->InUse(); }
  InUseCheck Check() const override { return claim_->Check(); }
  // A preview removes nothing.
  Status Remove() override { return Refused(DosError::kAccessDenied); }
  bool OpenedDuringRemoval() const override { return false; }

 private:
  int directory_;
  std::unique_ptr<RemovalClaim> claim_;
};

Status PosixPlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                      std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  if (Status held = HoldDirectoryForRemoval(); !held.ok()) return held;
  return LookAndHold(name, entry, claim);
}

// A preview's look holds a descriptor and a lease that this run's claim
// would take for another program's: the run waits for the look to end,
// which takes moments, and from then on no preview looks. Anyone who can
// read the directory can lock it as well, and a run that waited on that
// would wait in silence as long as they like: past a few seconds it is
// refused, naming who holds it. Where the directory cannot be locked (a
// file system without flock) previews are not held off; the run goes on.
Status PosixPlatform::HoldDirectoryForRemoval() {
  if (holds_directory_) return Status::Ok();
  constexpr int kPollMilliseconds = 20;
  constexpr int kWaitMilliseconds = 5000;
  for (int waited = 0;; waited += kPollMilliseconds) {
    if (Retried([&] { return flock(directory_.get(), LOCK_EX | LOCK_NB); }) == 0 ||
        errno != EWOULDBLOCK) {
      holds_directory_ = true;
      return Status::Ok();
    }
    if (waited >= kWaitMilliseconds) return DirectoryHeld();
    const struct timespec pause { 0, kPollMilliseconds * 1000000L };
    nanosleep(&pause, nullptr);
  }
}

Status PosixPlatform::FinishHeldFiles(std::vector<HeldFile>& finished) {
  return holding_.Finish(directory_.get(), finished);
}

Status PosixPlatform::DirectoryHeld() const {
  struct stat st {};
  std::vector<LockHolder> holders;
  bool run = false;
  if (Retried([&] { return fstat(directory_.get(), &st); }) == 0) {
    const std::string locks = ReadProcLocks();
    holders = HoldersOf(locks, st, HoldKind::kLock);
    for (const LockHolder& holder : holders) run = run || IsARun(locks, holder, st);
  }
  return Status::Error(run ? DosError::kLockViolation : DosError::kSharingViolation,
                       HoldersWords(holders, "holds it", "the system does not say who holds it"));
}

// A preview never waits: a run that removes holds the directory, and the
// preview stops, since what it would show is being changed.
Status PosixPlatform::ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                                      std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  // A run that removes and looks again before a delete (the cap's) holds
  // the directory itself: a shared lock on the same descriptor would turn
  // its exclusive one into a shared one, and the look's end would let it go.
  if (holds_directory_) return LookAndHold(name, entry, claim);
  const bool locked = Retried([&] { return flock(directory_.get(), LOCK_SH | LOCK_NB); }) == 0;
  if (!locked && errno == EWOULDBLOCK) return DirectoryHeld();
  std::unique_ptr<RemovalClaim> held;
  Status status = LookAndHold(name, entry, held);
  if (!locked) {
    claim = std::move(held);
    return status;
  }
  if (!status.ok()) {
    (void)flock(directory_.get(), LOCK_UN);
    return status;
  }
  claim = std::make_unique<PreviewClaim>(directory_.get(), std::move(held));
  return Status::Ok();
}

// A mail file is opened with no side effect (read-only, not waiting, never
// through a link, never as the controlling terminal), and what the
// descriptor's fstat shows decides: a regular file is held, anything else
// let go and looked at by name. Where another account could plant a device
// node, whose open alone can act, lstat looks first and only a regular file
// is opened (HardLinksProtected says when); the fstat must then show the
// same file. The entry and its user.DOSATTRIB are read through the
// descriptor (with fgetxattr). A write lease (F_SETLEASE) is taken on it,
// which the kernel grants only when no other open file description of the
// file exists: refused with EAGAIN, the file is in use (a Samba client,
// DOSBox, an editor or a reader has it open). Granted, the file is looked
// at again through the descriptor (its time stamp decides its age), the
// lease is held across the move aside, and whoever opens the file
// meanwhile waits for it, which the lease tells by breaking
// (Claim::Remove); the lease's signal (SIGIO) is ignored for the whole
// run. Where the system cannot tell (no leases on the file system, as on
// NFS or FUSE; a run that neither owns the file nor has CAP_LEASE; a file
// it may not read) the file is not in use, and the removal goes on as
// without a claim. Anything else is looked at by name, with lgetxattr.
Status PosixPlatform::LookAndHold(std::string_view name, DirectoryEntry& entry,
                                  std::unique_ptr<RemovalClaim>& claim) {
  const std::string path(name);
  struct stat named {};
  if (look_before_open_) {
    if (Retried([&] {
          return fstatat(directory_.get(), path.c_str(), &named, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      return Failed(errno, FileOperation::kLookUp);
    }
    if (!S_ISREG(named.st_mode)) {
      return ClaimUnopened(name, false, InUseCheck::kChecked, entry, claim);
    }
  }
  UniqueFd opened(Retried([&] {
    return openat(directory_.get(), path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  }));
  if (opened) {
    return ClaimOpened(name, std::move(opened), look_before_open_ ? &named : nullptr, entry, claim);
  }
  const int error = errno;
  // A file the run may not read (not its own, for a run not root): the
  // system cannot tell whether it is in use.
  if (error == EACCES || error == EPERM) {
    return ClaimUnopened(name, false, InUseCheck::kNotPermitted, entry, claim);
  }
  // A link (made one since the look): removed as a link, never in use; a
  // socket, which no open reaches, likewise.
  if (error == ELOOP || error == ENXIO) {
    return ClaimUnopened(name, false, InUseCheck::kChecked, entry, claim);
  }
  // Another program holds a lease on it (Samba's kernel oplocks, or a run
  // beside this one), which an open that may not wait is told so.
  if (error == EWOULDBLOCK) {
    return ClaimUnopened(name, true, InUseCheck::kChecked, entry, claim);
  }
  return Failed(error, FileOperation::kLookUp);
}

// Nothing held open for the removal: the entry is looked at by name and
// removed as it is, a link as a link.
Status PosixPlatform::ClaimUnopened(std::string_view name, bool in_use, InUseCheck check,
                                    DirectoryEntry& entry, std::unique_ptr<RemovalClaim>& claim) {
  struct stat st {};
  if (Status status = LookUpWithDosAttrib(name, entry, st); !status.ok()) return status;
  // A regular file is held aside like an opened one: a program may still
  // reach it by a descriptor of its own.
  const bool regular = S_ISREG(st.st_mode);
  claim = std::make_unique<Claim>(directory_.get(), std::string(name), -1, false, in_use, check,
                                  regular ? &holding_ : nullptr, HeldStamp{st.st_mtim, st.st_size});
  return Status::Ok();
}

Status PosixPlatform::ClaimOpened(std::string_view name, UniqueFd opened, const struct stat* named,
                                  DirectoryEntry& entry, std::unique_ptr<RemovalClaim>& claim) {
  const std::string path(name);
  const int fd = opened.get();
  bool leased = false;
  bool in_use = false;
  InUseCheck check = InUseCheck::kChecked;
  // No lease is granted on what is not a regular file (EINVAL): told by the
  // fstat below, whatever the lease said.
  Status lease = TakeLease(fd, leased, in_use, check);
  // Whatever fails from here leaves the file to the claim's release.
  auto held =
      std::make_unique<Claim>(directory_.get(), path, opened.release(), leased, in_use, check);
  // Looked at once the lease is held: nobody can write the file from here
  // to its move aside, so its time stamp now is the one its age is judged
  // by.
  struct stat st {};
  if (Retried([&] { return fstat(fd, &st); }) != 0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  // Not a regular file (a directory or FIFO opened without a look first),
  // or replaced between the two looks: what stands there now decides,
  // looked at without an open.
  if (!S_ISREG(st.st_mode) ||
      (named != nullptr && (st.st_dev != named->st_dev || st.st_ino != named->st_ino))) {
    held.reset();
    return ClaimUnopened(name, false, InUseCheck::kChecked, entry, claim);
  }
  if (!lease.ok()) return lease;
  FillEntryFromStat(name, st, local_times_, entry);
  held->Hold(&holding_, HeldStamp{st.st_mtim, st.st_size});
  char value[256];
  const ssize_t length =
      Retried([&] { return fgetxattr(fd, kDosAttribName, value, sizeof value); });
  if (Status status = TakeDosAttrib(length, value, entry); !status.ok()) return status;
  claim = std::move(held);
  return Status::Ok();
}

// A read lease on a read-only descriptor of one regular file of the
// directory, taken and given back at once, asks the file system and the
// account what a run's write lease would meet: the same rules grant both
// (a file system with leases, a run that owns the file or has CAP_LEASE).
// Nothing is written; a writer that opens the file meanwhile waits a
// moment, as it would for a run. Files are asked in the directory's order
// until one can be opened; a file of another program's open for writing
// refuses the lease with EAGAIN, which still says that leases work here.
InUseSupport PosixPlatform::InUseCheckHere() {
  InUseSupport support;
  support.asked = false;
  support.how = "not known, this directory has no regular file to ask";
  std::vector<std::string> names;
  if (!ReadDirectory([&](std::string_view name) { names.emplace_back(name); }).ok()) {
    return support;
  }
  for (const std::string& name : names) {
    struct stat named {};
    if (Retried([&] {
          return fstatat(directory_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW);
        }) != 0 ||
        !S_ISREG(named.st_mode)) {
      continue;
    }
    const UniqueFd asked(Retried([&] {
      return openat(directory_.get(), name.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }));
    const int fd = asked.get();
    if (!asked) {
      if (errno == EACCES || errno == EPERM) {
        support.asked = true;
        support.check = InUseCheck::kNotPermitted;
        support.how =
            "not permitted for this account, which may not read the files "
            "here; runs remove mail files without the check; run as the files' owner";
      }
      continue;
    }
    struct stat st {};
    const bool same = Retried([&] { return fstat(fd, &st); }) == 0 && S_ISREG(st.st_mode) &&
                      st.st_dev == named.st_dev && st.st_ino == named.st_ino;
    if (!same) continue;
    const int granted = Retried([&] { return fcntl(fd, F_SETLEASE, F_RDLCK); });
    const int error = errno;
    if (granted == 0) Retried([&] { return fcntl(fd, F_SETLEASE, F_UNLCK); });
    support.asked = true;
    const std::string words = std::string(" (F_SETLEASE: ") + std::strerror(error) + ")";
    if (granted == 0 || error == EAGAIN) {
      support.check = InUseCheck::kChecked;
      support.how = "leases, each mail file's lease tells whether another program has it open";
    } else if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      support.check = InUseCheck::kNoLeases;
      support.how = "none, this file system grants no leases (NFS, FUSE...)" + words +
                    ": a mail file another program has open is removed as any other";
    } else if (error == EACCES || error == EPERM) {
      support.check = InUseCheck::kNotPermitted;
      support.how =
          "not permitted for this account, which neither owns the files nor has "
          "CAP_LEASE" +
          words + ": runs remove mail files without the check; run as the files' owner";
    } else {
      support.check = InUseCheck::kNoLeases;
      support.how = "not known" + words;
    }
    return support;
  }
  return support;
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
