// The DOS services the program stands on, behind one narrow interface: the
// clock, the command tail, the console, the directory of the run and the file
// services of the run log. Two implementations stand behind it, chosen by the
// build: posix_platform.cpp emulates the services over POSIX and
// windows_platform.cpp has most of them natively; they are the only code that
// includes an operating system's headers. Tests put a fake in their place
// (tests/fake_platform.h).
//
// What both keep, and where they differ:
// - Names and words are bytes of the system's own: on POSIX the bytes of the
//   file system and of argv, as they are (UTF-8 in a UTF-8 locale); on
//   Windows code page 437, converted from and to UTF-16 at this seam, a
//   character that code page 437 has not becoming "?".
// - LookUp, ClaimForRemoval and OpenFile take a name of the run's directory. On
//   POSIX it matches that entry exactly, case included; on Windows in any
//   case, as its file system does, but never through the 8.3 alias of a
//   longer name.
// - "Looked at like lstat": an entry is described as itself, never as what a
//   link leads to. On POSIX a symbolic link is a kSymlink; on Windows a
//   reparse point (symbolic link, junction) is, but a reparse point that is
//   a directory is a kDirectory, as a DOS search shows it.
// - The screen and standard error show the program's code page 437 text in
//   the console's encoding: on POSIX by the locale (UTF-8 in a UTF-8
//   locale, where a line ends with LF as this system's text does; the raw
//   bytes with their CR LF otherwise); on Windows as UTF-16 on a console,
//   the raw bytes when redirected. A word of the command line is shown
//   through ShownWord, since on POSIX it is in the locale's encoding.
// - Command lines: on POSIX only "/" is in a path; on Windows "\" and a
//   drive's colon are too, and "/x" is a switch.
// - DOS attributes: on Windows an entry's own, as FindFirstFileW shows them.
//   On POSIX the mode gives read-only (owner write bit clear), and a FIFO,
//   device or socket is a system file; read-only, hidden, system, archive
//   and the directory bit come besides from the entry's extended attribute
//   user.DOSATTRIB, where
//   Samba keeps what its DOS and Windows clients set and Wine what its
//   programs set (read by LookUp with lgetxattr, never through a link, and
//   by ClaimForRemoval with fgetxattr on the descriptor it opened for a
//   regular file; LookUpWithoutDosAttrib leaves it unread). An entry with
//   no such value, on a file system without extended attributes, or with a
//   value that cannot be read (ParseDosAttrib), has the mode's alone; any
//   other failure to read it is LookUp's failure.
// - Confinement (ConfineToRunDirectory): on Linux the kernel holds the run
//   to its directory by Landlock, where the kernel has it; Windows has no
//   such call, and there, as on a kernel without Landlock, only the
//   program's own checks keep the run inside.
// - Every failure is a DosError, mapped from the system's own error in one
//   place per platform. kFileNotFound (and kPathNotFound) mean that the entry
//   is not there; every other error is a failure to report, never "gone".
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
  /// on POSIX those of its user.DOSATTRIB.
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

/// A directory entry held for its removal by Platform::ClaimForRemoval.
/// Destroying it releases what the platform holds, the entry unremoved
/// unless Remove did remove it.
class RemovalClaim {
 public:
  virtual ~RemovalClaim() = default;
  /// True when another program holds the file open, so that DOS would
  /// refuse to delete it.
  virtual bool InUse() const = 0;
  /// Removes the entry from the run's directory; a link is removed, never
  /// its target. A file in use is refused as kSharingViolation without an
  /// attempt; on Windows the delete itself may also refuse with it. Made
  /// once; what is held is released after it.
  virtual DosError Remove() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// The clock, read anew on every call.
  virtual ClockReading Now() = 0;
  /// A time zone named for the local time whose rules cannot be read, where
  /// the system would keep UTC instead without a word (on POSIX: TZ naming
  /// a file that is missing, unreadable or no zone file, and no POSIX rule
  /// either); nullopt when the local time is the one meant. Windows keeps
  /// its zone in the system itself, and never has one.
  virtual std::optional<TimeZoneFault> TimeZoneProblem() = 0;

  /// The words on the command line after the program's name.
  virtual std::vector<std::string> Arguments() = 0;
  virtual CommandLineConventions Conventions() = 0;
  /// A word of the command line as code page 437 text, to be shown in a
  /// message: on POSIX in a UTF-8 locale converted from UTF-8, "?" for what
  /// code page 437 has not; elsewhere as it is.
  virtual std::string ShownWord(std::string_view word) = 0;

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

  /// The system's own words for the last failure a service reported, such
  /// as "Permission denied", for the line on standard error; "" when the
  /// failure came from a check of the platform's own and not from a call.
  virtual std::string LastErrorText() = 0;

  /// Makes the directory at `path` (absolute, or relative to the run's
  /// directory) the run's directory, as if the program had been started
  /// there: the current directory too, and every later call below works in
  /// it. On a failure nothing changes: kFileNotFound or kPathNotFound when
  /// there is no such directory (on POSIX a path through a file, or to a
  /// file, is kPathNotFound; on Windows a path to a file is), kAccessDenied
  /// when it may not be entered.
  virtual DosError EnterDirectory(std::string_view path) = 0;

  /// Reads the run's directory once, from its start, and hands `visit` the
  /// name of every entry in the order the system keeps them, "." and ".."
  /// included on POSIX; it looks at none of them (LookUp does). A failure
  /// of the reading, at its start or part way, is its error: never the end
  /// of the directory.
  virtual DosError ReadDirectory(const NameVisitor& visit) = 0;
  /// Looks at the one entry of this name, like lstat, with its DOS
  /// attributes (above). kFileNotFound or kPathNotFound when there is none.
  virtual DosError LookUp(std::string_view name, DirectoryEntry& entry) = 0;
  /// LookUp for a caller whose decision no kept attribute can change: on
  /// POSIX user.DOSATTRIB is not read, so read_only, hidden, system and
  /// archive stay false and the mode alone speaks; one system call fewer
  /// for every entry. Where the attributes come with the entry (Windows),
  /// it is LookUp.
  virtual DosError LookUpWithoutDosAttrib(std::string_view name, DirectoryEntry& entry) {
    return LookUp(name, entry);
  }
  /// Holds the process, for the rest of the run, to what the run does in
  /// its directory (entered before), so that no fault of the program's can
  /// reach outside it: reading the directory and its files (the kernel's
  /// rules reach its subdirectories too, which the run never enters), and with
  /// `may_change` removing files, writing them and making and cutting back
  /// a regular file (the log). Outside it only the time zone, read here if
  /// it was not yet, may still be read. True when the system holds the
  /// process to it. On Linux this is Landlock, with the rights of the
  /// highest ABI the kernel offers; where the kernel has none, it is off or
  /// its calls are filtered, and on Windows, which has no such call,
  /// nothing changes and the run goes on as before, without a word.
  virtual bool ConfineToRunDirectory(bool may_change) {
    (void)may_change;
    return false;
  }
  /// Looks at the one entry of this name as LookUp does and holds it for
  /// its removal: `claim` removes it (RemovalClaim::Remove) or, destroyed
  /// unused, lets it go. On a failure `claim` is empty. What the claim
  /// tells beside the entry is whether another program has the file open,
  /// as DOS with SHARE and Windows refuse to delete such a file:
  /// - POSIX: a regular file is opened with no side effect (read-only, not
  ///   waiting, never through a link, never as the controlling terminal)
  ///   once lstat shows a regular file, and the descriptor's fstat must show
  ///   the same file; the entry and its user.DOSATTRIB are then read through
  ///   the descriptor. A write lease (F_SETLEASE) is taken on it, which the
  ///   kernel grants only when no other open file description of the file
  ///   exists: refused with EAGAIN, the file is in use (a Samba client,
  ///   DOSBox, an editor or a reader has it open). Granted, it is held
  ///   across the unlink, and whoever opens the file meanwhile waits for
  ///   it; the lease's signal (SIGIO) is ignored for the whole run. Where
  ///   the system cannot tell (no leases on the file system, as on NFS or
  ///   FUSE; a run that neither owns the file nor has CAP_LEASE; a file it
  ///   may not read) the file is not in use, and the removal goes on as
  ///   without a claim. A link, directory, FIFO, device or socket is never
  ///   opened and never in use: a link is removed as a link.
  /// - Windows: the file is opened for DELETE with every sharing granted,
  ///   as DeleteFile opens it; a sharing violation means another program
  ///   holds it open without letting it be deleted. The delete itself can
  ///   still meet one, from a program that opened it meanwhile.
  /// Every call that a signal interrupts is made again.
  virtual DosError ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                   std::unique_ptr<RemovalClaim>& claim) = 0;

  /// Opens a file of the run's directory for reading and appending, for this
  /// run alone, creating it when `create` is set and it is missing; never
  /// truncates. Only a regular file of this name with no other name is
  /// opened: a link is never followed, and a link, directory, FIFO, device or
  /// socket, a file with more than one name (a hard link), like a file with
  /// the read-only attribute, is refused as kAccessDenied. A file that
  /// another run holds is refused as kLockViolation (POSIX, whose lock binds
  /// only programs that lock too) or kSharingViolation (Windows, whose
  /// sharing binds every program). A create that finds the file made
  /// meanwhile opens it by the same rules.
  virtual DosError OpenFile(std::string_view name, bool create,
                            int& handle) = 0;
  virtual DosError FileSize(int handle, int64_t& size) = 0;
  /// Reads up to `into.size()` bytes from `offset`; `got` says how many.
  virtual DosError ReadAt(int handle, int64_t offset, std::span<char> into,
                          size_t& got) = 0;
  virtual DosError Truncate(int handle, int64_t size) = 0;
  /// Appends all of `bytes` at the end of the file, continuing short writes
  /// and writes interrupted by a signal. `placed` says how many bytes went
  /// in, also on a failure, when the caller may cut them back off: the file
  /// then ends `placed` bytes after where the append began.
  virtual DosError Append(int handle, std::string_view bytes,
                          size_t& placed) = 0;
  /// Puts what was written on the disk itself.
  virtual DosError SyncFile(int handle) = 0;
  virtual DosError CloseFile(int handle) = 0;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_PLATFORM_H_
