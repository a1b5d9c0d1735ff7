// The DOS services the program stands on, each a narrow role (the clock,
// the command line, the console, the directory's reading, the run's place,
// the removals, the files and the signals) that Platform gathers: a layer
// is handed only the roles it uses. posix_*.cpp and windows_*.cpp, chosen
// by the build, are the only code that includes an operating system's
// headers, and say each system's details; tests put a fake in their place
// (tests/fake_platform.h).
//
// What both keep, and where they differ:
// - Names and words: the system's own bytes on POSIX; code page 437 on
//   Windows, converted from UTF-16 here ("?" for what it has not).
// - A name of the run's directory: matched exactly on POSIX; in any case
//   on Windows, but never through the 8.3 alias of a longer name.
// - An entry is described as itself, never as what a link leads to: a link
//   is a kSymlink (on Windows a reparse point that is a directory is a
//   kDirectory, as a DOS search shows it).
// - The screen and standard error show code page 437 text in the console's
//   encoding: by the locale on POSIX, as UTF-16 on a Windows console.
// - Command lines: "\", a drive's colon and "/x" switches on Windows only.
// - DOS attributes: Windows keeps them with every entry; POSIX has the mode
//   and, for the delete, user.DOSATTRIB (LookUp and ClaimForRemoval below).
// - Confinement to the run's directory: by the kernel on Linux; none on
//   Windows, where only the program's own checks keep the run inside.
// - Every failure is a Status: a DosError mapped from the system's error in
//   one place per platform, with the system's words. kFileNotFound (and
//   kPathNotFound) mean that the entry is not there; every other error is a
//   failure to report, never "gone".
#ifndef TIDEWELL_PLATFORM_PLATFORM_H_
#define TIDEWELL_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"
#include "platform/status.h"

namespace tidewell {

/// A local date and time of day, to the second.
struct LocalDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The system date and time, as DOS get date and get time report them:
/// with hundredths of a second.
struct ClockReading : LocalDateTime {
  int hundredths = 0;
};

enum class EntryKind { kRegular, kDirectory, kSymlink, kOther };

/// One directory entry as the system shows the entry itself: never the
/// target of a link.
struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kRegular;
  /// False: the owner may not write it (on POSIX, the owner write bit
  /// clear; on Windows, the read-only attribute). Read-only to DOS.
  bool owner_writable = true;
  /// The DOS attributes the system keeps for the entry beside its mode: on
  /// Windows the entry's own (its read-only attribute is owner_writable's);
  /// on POSIX those of its user.DOSATTRIB, as ClaimForRemoval reads them.
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  bool archive = false;
  /// The directory bit of its user.DOSATTRIB on POSIX (a Samba client then
  /// sees a directory, whatever the entry is); never set on Windows, where
  /// kind says it.
  bool marked_directory = false;
  /// How many names the file has; more than one for a hard link.
  uint32_t links = 1;
  LocalDateTime modified;
  int64_t size = 0;
};

/// A time zone that the system was told to keep and cannot: its name, as
/// told, and why.
struct TimeZoneFault {
  std::string zone;
  std::string reason;  // the system's words, or "not a time zone file"
};

/// Whether the system would hold a run here to its directory
/// (Platform::ConfineToRunDirectory), for --check to tell.
struct ConfinementSupport {
  bool confines = false;
  /// How it holds a run ("Landlock ABI 6"), or why it cannot ("Landlock is
  /// off in this kernel (landlock_create_ruleset: Operation not supported)").
  std::string how;
};

/// Takes one name of a directory's reading.
using NameVisitor = std::function<void(std::string_view name)>;

/// How the system's command lines are written, for telling an option or a
/// path from a number of days.
struct CommandLineConventions {
  /// "/x" is a switch, as in the commands of DOS and Windows.
  bool slash_switches = false;
  /// "\" parts a path as "/" does, and "C:" names a drive.
  bool dos_paths = false;
};

/// What a claim's InUse rests on.
enum class InUseCheck {
  /// Told by the system: a lease on POSIX, the sharing of Windows; a link,
  /// directory or special file, never opened, is never in use.
  kChecked,
  /// The file system cannot tell (NFS, FUSE): the file counts as not in use.
  kNoLeases,
  /// The run may not ask: on POSIX it neither owns the file nor has
  /// CAP_LEASE, or may not read it. The file counts as not in use.
  kNotPermitted,
};

/// What Platform::InUseCheckHere found.
struct InUseSupport {
  /// False: nothing here to ask (on POSIX no regular file in the directory).
  bool asked = true;
  InUseCheck check = InUseCheck::kChecked;
  /// How the system tells, or why it cannot, in words that follow
  /// "In-use check: " ("leases, ...", "none, this file system grants no
  /// leases (NFS, FUSE...) ...").
  std::string how;
};

/// What Platform::WriteAccessOf found of one entry of the run's directory,
/// or of the directory itself, for --check and a preview to tell.
struct WriteAccess {
  /// False: no entry of that name (`words` empty), or it could not be
  /// looked at (`words` say why).
  bool there = false;
  /// This account may write it (a directory: make and remove its entries),
  /// as the system would let it; never asked of a link, which a run never
  /// writes through.
  bool may_write = false;
  /// The owning account's name, or "uid 1001" where it has none; "" where
  /// the system does not tell (Windows).
  std::string owner;
  /// Owned by the account this runs as (true where the system does not
  /// tell).
  bool own = true;
  /// False when two ways of reading the entry's times give two answers (on
  /// POSIX lstat and fstatat without following): a library that fakes the
  /// time (faketime without NO_FAKE_STAT=1) shifts one of them, and a run's
  /// second look at its log then refuses the log.
  bool times_agree = true;
  std::string words;
  /// Where the times disagree, what that means in this system's words (they
  /// follow the entry's name and "'s ") and its fix; "" where they agree.
  std::string times_words;
  std::string times_fix;
};

/// What Platform::HoldingPlaceHere found of the holding place.
enum class HoldingPlaceState {
  kNotKept,  // this system holds nothing (Windows)
  kMissing,  // none yet: the first run that removes makes it
  kOwn,      // there, and the run's own
  kRefused,  // there, but a run would refuse it: `words` say why
};
struct HoldingPlaceLook {
  HoldingPlaceState state = HoldingPlaceState::kNotKept;
  std::string words;
};

/// A directory entry held for its removal by Platform::ClaimForRemoval.
/// Destroying it releases what the platform holds, the entry unremoved
/// unless Remove did remove it.
class RemovalClaim {
 public:
  virtual ~RemovalClaim() = default;
  /// True when another program holds the file open, so that DOS would
  /// refuse to delete it.
  virtual bool InUse() const = 0;
  /// The system's own words for a file in use, where it has them (Windows:
  /// those of its sharing violation); "" where the program's words say it.
  virtual std::string InUseWords() const { return {}; }
  /// Whether InUse was told by the system or could not be.
  virtual InUseCheck Check() const = 0;
  /// Removes the entry from the run's directory; a link is removed, never
  /// its target. A file in use is refused as kSharingViolation without an
  /// attempt; so is one that another program starts to open before the
  /// removal is through (on POSIX the lease, asked again once the file is
  /// moved aside, is breaking, and the file goes back under its name); on
  /// Windows the delete itself may also refuse with it. Made once; what is
  /// held is released after it, but for what watches the removed file for
  /// a late opener (LetGo; nothing on POSIX, whose removed file is held
  /// aside under a name).
  virtual Status Remove() = 0;
  /// After a Remove that removed the file: true when another program opened
  /// it while it was being removed, too late to keep it: that program holds
  /// a file with no name, and what it writes there is lost. Never on POSIX,
  /// where the file is held aside under a name.
  virtual bool OpenedDuringRemoval() const = 0;
  /// Lets go of what a Remove kept to watch the removed file, after which
  /// OpenedDuringRemoval is final. Where nothing is kept (POSIX, whose
  /// removed file is held aside and whose lease Remove gives back; Windows;
  /// a claim never removed) it does nothing; destroying the claim lets go
  /// without a word.
  virtual void LetGo() {}
};

/// Where a removal puts a mail file on POSIX until the next run (see
/// Platform::FinishHeldFiles): a directory of the run's own in the run's
/// directory, hidden from a DOS or Windows listing as every dot name is.
inline constexpr std::string_view kHoldingPlaceName = ".TideWell.Hold";

/// What became of a mail file that an earlier run moved aside.
enum class HeldFate {
  kRemoved,          // nobody wrote it since: gone now, as its log line said
  kPutBack,          // written since: back under its name
  kNameTaken,        // written since, but a file of its name is there: left held
  kStillOpen,        // another program has it open: left for the next run
  kOpenedAsRemoved,  // opened as it was removed: what that program writes is lost
  kNotHeld,          // no run's held name: left alone
  kFailed,           // could not be finished: `words` say why
};
struct HeldFile {
  std::string name;  // the mail file's own name, or the entry's for kNotHeld
  std::string held;  // its name in the holding place
  HeldFate fate = HeldFate::kRemoved;
  std::string words;
};

/// Held from just before a removal until its log line is written: the
/// signals that would end the run (on POSIX SIGTERM, SIGINT, SIGHUP and
/// SIGQUIT, noted by a handler set once, at no call per removal; SIGPIPE is
/// ignored) wait meanwhile, and act as they would have once it is
/// destroyed. SIGKILL cannot wait.
class SignalHold {
 public:
  virtual ~SignalHold() = default;
  /// True when a signal held waits to act (on POSIX, noted), so that
  /// what must be said before the run ends is said now.
  virtual bool Waiting() const { return false; }
};

/// A file opened by Platform::OpenFile, for reading and appending. It owns
/// what the system opened: destroying it closes the file, without a word of
/// a failure; Close says what the system said.
///
/// Whoever can write the run's directory can move the log's name, or link
/// a file of its own under it, while the run holds the file. On POSIX the
/// name is looked at again before a cut (Truncate) and after every append:
/// the file under the name must still be the one opened, with that one
/// name, as OpenFile checks. On Windows the open shares neither delete nor
/// rename, so that the name cannot be moved or removed while the run holds
/// it, and nothing is looked at again.
class LogFile {
 public:
  virtual ~LogFile() = default;
  virtual Status Size(int64_t& size) = 0;
  /// Reads up to `into.size()` bytes from `offset`; `got` says how many.
  virtual Status ReadAt(int64_t offset, std::span<char> into, size_t& got) = 0;
  /// Cuts the file to `size` bytes. A file that is no longer the one of its
  /// name (POSIX) is refused as kAccessDenied without words, uncut.
  virtual Status Truncate(int64_t size) = 0;
  /// Appends all of `bytes` at the end of the file, continuing short writes
  /// and writes interrupted by a signal. `placed` says how many bytes went
  /// in, also on a failure, when the caller may cut them back off: the file
  /// then ends `placed` bytes after where the append began.
  /// An append after which the file is no longer the one of its name, or the
  /// name cannot be looked at (POSIX), is refused (kAccessDenied without
  /// words, or the look's failure) after its bytes have been cut back off
  /// the file, `placed` then 0; the cut is made only when the file ends
  /// where the append left it, so that it never takes what another program
  /// wrote. When something was written beside them, they stay: `placed`
  /// is then all of `bytes`, and the caller must not cut, as the file no
  /// longer ends with them. (A write that fails part way places less.)
  virtual Status Append(std::string_view bytes, size_t& placed) = 0;
  /// Puts what was written on the disk itself.
  virtual Status Sync() = 0;
  /// Closes the file, which is closed after it whatever it says; a second
  /// Close is refused as kInvalidHandle.
  virtual Status Close() = 0;
};

/// The refusal of an append (or a cut) of a log file that is no longer the
/// file of its name: kAccessDenied, of the platform's own check, without
/// the system's words.
inline bool NoLongerTheLog(const Status& status) {
  return status.code() == DosError::kAccessDenied && status.words().empty();
}

/// How the owner of a file stands to the run (Platform::OwnerOf).
enum class OwnerStanding {
  kRunAccount,      // the run's own account (on POSIX its effective uid)
  kDirectoryOwner,  // the owner of the run's directory, and not the run's
  kOther,           // any other account
};

/// Who owns a file, for the words of a refusal.
struct FileOwner {
  /// "uid 0 (root)", or "uid 1234" where no name can be read; "" where the
  /// system tells nothing (Windows).
  std::string account;
  OwnerStanding standing = OwnerStanding::kRunAccount;
};

/// A file opened by Platform::OpenForReading: read a piece at a time from
/// where it stands, at its start when opened, and nothing else. It owns
/// what the system opened; destroying it closes the file.
class ReadOnlyFile {
 public:
  virtual ~ReadOnlyFile() = default;
  /// Reads the next bytes, up to `into.size()`; `got` says how many, 0 at
  /// the end of the file as it stands now (another run may append more).
  virtual Status Read(std::span<char> into, size_t& got) = 0;
  /// The file's size as it stands now.
  virtual Status Size(int64_t& size) = 0;
  /// The next Read reads from `offset` on (past the end, it reads none).
  virtual Status Seek(int64_t offset) = 0;
};

/// The clock and the local time it is read in.
class Clock {
 public:
  virtual ~Clock() = default;

  /// The clock, read anew on every call.
  virtual ClockReading Now() = 0;
  /// A time zone named for the local time whose rules cannot be read, where
  /// the system would keep UTC instead without a word (on POSIX: TZ naming
  /// a file that is missing, unreadable or no zone file, and no POSIX rule
  /// either); nullopt when the local time is the one meant. Windows keeps
  /// its zone in the system itself, and never has one.
  virtual std::optional<TimeZoneFault> TimeZoneProblem() = 0;
};

/// The words the program was started with, and how this system writes them.
class CommandLine {
 public:
  virtual ~CommandLine() = default;

  /// The words on the command line after the program's name.
  virtual std::vector<std::string> Arguments() = 0;
  virtual CommandLineConventions Conventions() = 0;
  /// A word of the command line as code page 437 text, to be shown in a
  /// message: on POSIX in a UTF-8 locale converted from UTF-8, "?" for what
  /// code page 437 has not; elsewhere as it is.
  virtual std::string ShownWord(std::string_view word) = 0;
};

/// The screen and standard error, and the keyboard of the key wait.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  /// Writes bytes (code page 437) at the console cursor; line ends (CR LF)
  /// are part of the bytes. The platform shows them in the console's
  /// encoding, a CR LF as the line end of that encoding's text. A screen
  /// that cannot be written is no failure of the run.
  virtual void ConsoleWrite(std::string_view bytes) = 0;
  /// True where the screen and standard error show bytes 80h to 9Fh as they
  /// are and a terminal takes them as control characters (9Bh is CSI): on
  /// POSIX outside a UTF-8 locale. A name the program shows is escaped
  /// there; the DOS screen's own lines stay as they are.
  virtual bool EightBitControls() = 0;
  /// "" while every screen write (ConsoleWrite, ConsoleMoveToColumn) went
  /// through; otherwise the system's words for the first one that did not,
  /// such as "No space left on device" or "Broken pipe". For a dry run,
  /// whose preview is its whole job.
  virtual std::string ScreenFailure() = 0;
  /// With `on`, later screen writes (ConsoleWrite, ConsoleMoveToColumn) may
  /// wait in memory and go out together, a screenful at a time: for lines
  /// whose loss at a stop loses nothing the run did (a preview's). What
  /// waits goes out before anything is written to standard error, before
  /// the key wait, when ScreenFailure is asked, with `on` false (after
  /// which each write goes out at once again, as by default), and before a
  /// signal that would end the run acts (on POSIX it is noted meanwhile,
  /// and acts at the next write). A terminal gets each write at once all
  /// the same; so does every console on Windows, which keeps nothing back.
  virtual void BatchScreen(bool on) { (void)on; }
  /// Writes bytes (code page 437, lines ending in LF) to standard error, for
  /// usage errors and failure reports, in the same encoding as the screen.
  virtual void ErrorWrite(std::string_view bytes) = 0;
  /// Moves the cursor from column `from` to column `to` of the current row.
  virtual void ConsoleMoveToColumn(int from, int to) = 0;
  /// The console's column count, taken at start.
  virtual int ConsoleWidth() = 0;
  virtual bool StdinRedirected() = 0;
  virtual bool StdoutRedirected() = 0;
  /// A short pause, then waits for one key with the type-ahead discarded and
  /// nothing echoed.
  virtual void WaitForKey() = 0;
};

/// The run's directory as a DOS search reads it: its names, and the entry
/// each names.
class DirectoryReader {
 public:
  virtual ~DirectoryReader() = default;

  /// Reads the run's directory once, from its start, and hands `visit` the
  /// name of every entry in the order the system keeps them, "." and ".."
  /// included on POSIX; it looks at none of them (LookUp does). A failure
  /// of the reading, at its start or part way, is its error: never the end
  /// of the directory.
  virtual Status ReadDirectory(const NameVisitor& visit) = 0;
  /// Looks at the one entry of this name, like lstat. kFileNotFound or
  /// kPathNotFound when there is none. The kept DOS attributes come with it
  /// where the system keeps them with the entry (Windows); on POSIX the mode
  /// alone speaks, read_only, hidden, system and archive staying false: the
  /// listing (whose mask lets hidden and system entries through), the log's
  /// refusal and the command line decide by the kind and mode alone, and only
  /// ClaimForRemoval, whose delete they decide, reads user.DOSATTRIB.
  virtual Status LookUp(std::string_view name, DirectoryEntry& entry) = 0;
};

/// Where the run works: its directory, entered once, and what holds the
/// process to it.
class RunPlace {
 public:
  virtual ~RunPlace() = default;

  /// Makes the directory at `path` (absolute, or relative to the run's
  /// directory) the run's directory, as if the program had been started
  /// there: the current directory too, and every later call below works in
  /// it. On a failure nothing changes: kFileNotFound or kPathNotFound when
  /// there is no such directory (on POSIX a path through a file, or to a
  /// file, is kPathNotFound; on Windows a path to a file is), kAccessDenied
  /// when it may not be entered.
  virtual Status EnterDirectory(std::string_view path) = 0;
  /// What ConfineToRunDirectory would find here, asked without holding the
  /// process to anything. On Linux each Landlock call is made with an
  /// argument that the kernel itself refuses (no ruleset), which tells a
  /// kernel without Landlock, or with it off, from a filter (seccomp, as a
  /// systemd unit's SystemCallFilter=) that refuses the calls; like a run,
  /// it sets no_new_privs, for the rest of the process. Windows has no such
  /// call.
  virtual ConfinementSupport ConfinementHere() { return {false, "this system has no such call"}; }
  /// Holds the process, for the rest of the run, to what the run does in
  /// its directory (entered before), so that no fault of the program's can
  /// reach outside it: reading the directory and its files, and with
  /// `may_change` removing files, writing them and making and cutting back
  /// a regular file (the log). Outside it only the time zone, read here if
  /// it was not yet, may still be read. True when the system holds the
  /// process to it (on Linux by Landlock, posix_confine.h); where it cannot,
  /// and on Windows, nothing changes and the run goes on without a word.
  virtual bool ConfineToRunDirectory(bool may_change) {
    (void)may_change;
    return false;
  }
};

/// The removal of mail files: each held from its look to its removal, the
/// directory held against previews meanwhile, and the holding place of what
/// earlier runs removed.
class Removals {
 public:
  virtual ~Removals() = default;

  /// Looks at the one entry of this name as LookUp does and holds it for
  /// its removal: `claim` removes it (RemovalClaim::Remove) or, destroyed
  /// unused, lets it go. On a failure `claim` is empty. What the claim
  /// tells beside the entry is whether another program has the file open,
  /// as DOS with SHARE and Windows refuse to delete such a file. On POSIX a
  /// regular file is opened, with no side effect, to carry a write lease
  /// until its move aside, and the entry's user.DOSATTRIB is read; where the
  /// system cannot tell, the file is not in use (posix_platform.cpp). On
  /// Windows the file is opened for DELETE with every sharing granted, as
  /// DeleteFile opens it; the delete itself can still meet a program that
  /// opened it meanwhile. A link, directory, FIFO, device or socket is never
  /// in use, and never held open: a link is removed as a link (on POSIX a
  /// directory or FIFO may be opened, without waiting, and let go at once,
  /// where no other account can plant a device node). Every call that
  /// a signal interrupts is made again.
  /// The entry's time stamp in `entry` is read under the claim (on POSIX
  /// through the descriptor once the lease is held, on Windows through the
  /// handle that is held until the delete): no program can write the file
  /// from then to its removal, so that time stamp decides its age. The
  /// first claim of a run that removes waits for a preview's look in the
  /// same directory to end (ClaimForPreview), and from then on no preview
  /// can look.
  virtual Status ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                 std::unique_ptr<RemovalClaim>& claim) = 0;
  /// Holds the run's directory against previews, from a run's first
  /// removal (or its cap's count) to its end, as ClaimForRemoval does when
  /// not yet held. Whoever can read the directory can lock it too, so the
  /// wait is bounded: a preview's look lasts moments, and a lock held
  /// longer than a few seconds is refused, kLockViolation when another run
  /// of this program holds it and kSharingViolation for any other program,
  /// the words naming each holder as the system tells it ("process 1234
  /// (flock) of uid 1001 holds it"). Where the directory cannot be locked,
  /// previews are not held off and the run goes on. Windows, whose look
  /// shares everything, holds nothing.
  virtual Status HoldDirectoryForRemoval() { return Status::Ok(); }
  /// On POSIX a removal moves a regular file aside into the holding place
  /// (kHoldingPlaceName) rather than unlinking it: a program that reached
  /// the file before (by its name, by an O_PATH descriptor as smbd does
  /// before it reopens the file, or by waiting on the lease) and opens it
  /// only after gets the held file, never one without a name. The next run
  /// that removes finishes what an earlier one held, before its listing:
  /// a file nobody wrote since and nobody has open is removed, one that was
  /// written is put back under its name, and `finished` says what became
  /// of each. A holding place that is missing holds nothing; one that is
  /// not the run's own or the mail directory's owner's (a link, a file, a
  /// FIFO, another account's directory, one open to other accounts) is
  /// refused as kAccessDenied,
  /// for the finishing and the removals alike. Windows, whose delete waits
  /// for the last handle to close, holds nothing.
  virtual Status FinishHeldFiles(std::vector<HeldFile>& finished) {
    finished.clear();
    return Status::Ok();
  }
  /// A claim for a preview, which never removes: the same look, and the same
  /// InUse, but it never waits, and never makes a run that removes see the
  /// file in use. On POSIX a preview holds the run's directory with a shared
  /// lock (flock) for the moments of each look; a run that removes holds it
  /// exclusively from its first claim to its end, and a preview that finds
  /// it so held is refused as kLockViolation: a run is in progress; held by
  /// any other program, as kSharingViolation; either way the words name the
  /// holder (HoldDirectoryForRemoval). On
  /// Windows, whose look shares everything, it is ClaimForRemoval.
  virtual Status ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                                 std::unique_ptr<RemovalClaim>& claim) {
    return ClaimForRemoval(name, entry, claim);
  }
  /// Whether a run in the run's directory can tell a mail file in use, for
  /// --check to say; changes nothing, holds nothing after it.
  virtual InUseSupport InUseCheckHere() = 0;
  /// Why a run removed mail files without the in-use check (a claim's
  /// InUseCheck::kNotPermitted), in this system's words: the clause that
  /// follows "N mail files were removed without the in-use check: ". On
  /// POSIX "the run neither owns them nor has CAP_LEASE, ...; run it as the
  /// files' owner". Never asked where every claim is checked (Windows).
  virtual std::string UncheckedRemovalWords() { return {}; }
  /// What a run would find of its holding place (kHoldingPlaceName), looked
  /// at without making it and without a lock.
  virtual HoldingPlaceLook HoldingPlaceHere() { return {}; }
};

/// The files a run opens in its directory (the log and its rotated logs),
/// and who may write them.
class Files {
 public:
  virtual ~Files() = default;

  /// The name of the account this runs as ("brix"), or "uid 1001" where it
  /// has none.
  virtual std::string AccountName() = 0;
  /// Whether this account may write the entry `name` of the run's
  /// directory, or the directory itself for "", and whose it is; asked
  /// without opening anything for writing and without a side effect (on
  /// POSIX faccessat with AT_EACCESS; on Windows an open that asks for the
  /// right to write and writes nothing, shared with every program).
  virtual WriteAccess WriteAccessOf(std::string_view name) = 0;

  /// Opens a file of the run's directory for reading and appending, for this
  /// run alone, creating it when `create` is set and it is missing; never
  /// truncates. Only a regular file of this name with no other name is
  /// opened: a link is never followed, and a link, directory, FIFO, device or
  /// socket, a file with more than one name (a hard link), like a file with
  /// the read-only attribute, is refused as kAccessDenied; so is a file
  /// that, once opened, is no longer what the name leads to, or has gained
  /// a name (POSIX looks at the name again). A file that another run holds
  /// is refused as kLockViolation (POSIX, whose lock binds only programs that
  /// lock too) or kSharingViolation (Windows, whose sharing binds every
  /// program). A file that another program holds open for writing is
  /// refused as kSharingViolation on both (on POSIX told by a read lease on
  /// a read-only descriptor, taken and given back before the open; where
  /// the run may not take one, or the file system has none, nothing is
  /// told); readers are let in. A create that finds the file made
  /// meanwhile opens it by the same rules. On POSIX a file owned by an
  /// account that is neither the run's (its effective uid) nor the owner of
  /// the run's directory is refused as kAccessDenied too: whoever else can
  /// write the directory could move such a file of theirs, once opened,
  /// out of it, and every line after would go there (OwnerOf tells who).
  /// Windows has no such rule: its open holds the name (LogFile).
  virtual Status OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) = 0;
  /// Who owns the file of this name, for the words of a refusal of it: on
  /// POSIX its uid, with its account's name where /etc/passwd, read by a
  /// descriptor opened before the confinement (ConfineToRunDirectory with
  /// `may_change`), tells it, and how it stands to the run. Windows tells
  /// nothing: an empty account, the run's own.
  virtual Status OwnerOf(std::string_view name, FileOwner& owner) {
    (void)name;
    owner = FileOwner{};
    return Status::Ok();
  }

  /// Opens a file of the run's directory for reading alone, to read what
  /// the runs have logged while another run may be appending to it: no lock
  /// is taken or waited for, and the file is shared with every writer (on
  /// Windows, read, write and delete sharing). The same files as OpenFile
  /// opens, by the same rules: a link is never followed, a FIFO never
  /// waited on, a terminal never taken as the controlling one, and a link,
  /// directory, FIFO, device or socket, or a file with more than one name,
  /// is refused as kAccessDenied; a read-only file is read like any other.
  /// kFileNotFound when there is none.
  virtual Status OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) = 0;
};

/// The signals that would end the run.
class Signals {
 public:
  virtual ~Signals() = default;

  /// Holds the signals that would end the run until the returned hold is
  /// destroyed (SignalHold); nullptr where nothing needs holding.
  virtual std::unique_ptr<SignalHold> HoldSignals() { return nullptr; }
};

/// Every role of the system in one object, as main makes it and tests fake
/// it. The layers below the run are handed only the roles they use.
class Platform : public Clock,
                 public CommandLine,
                 public ConsoleDevice,
                 public DirectoryReader,
                 public RunPlace,
                 public Removals,
                 public Files,
                 public Signals {
 public:
  ~Platform() override = default;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_PLATFORM_H_
