#include "platform/posix/posix_removal_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_attrib.h"
#include "platform/posix/posix_lock_holders.h"
#include "platform/posix/posix_platform.h"

namespace tidewell {

namespace {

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
    // mode alone, as of a file Samba or Wine never touched.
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

}  // namespace

void IgnoreLeaseBreaks() {
  // A program that opens a mail file while the run holds its lease for the
  // delete breaks the lease, and the kernel says so with SIGIO, whose
  // default is to end the process: ignored first of all, before any call.
  // The run asks the lease itself (F_GETLEASE) after the move aside.
  std::signal(SIGIO, SIG_IGN);
}

Status PosixPlatform::LookUpWithDosAttrib(std::string_view name, DirectoryEntry& entry,
                                          struct stat& st) {
  const std::string path(name);
  if (Status status = LookUpAt(path.c_str(), name, entry, st); !status.ok()) return status;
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

// The lease is what a run may not take: a file's owner or CAP_LEASE may.
std::string PosixPlatform::UncheckedRemovalWords() {
  return "the run neither owns them nor has CAP_LEASE, so it may not take the lease that tells "
         "whether another program has a file open; run it as the files' owner";
}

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

}  // namespace tidewell
