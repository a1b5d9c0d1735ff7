// Who holds a lock or a lease on a file, as /proc/locks tells it: for the
// words of a run that will not wait on what another account holds, as apt
// names the process that holds its lock.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_LOCK_HOLDERS_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_LOCK_HOLDERS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

/// What holds the file: a flock, a POSIX lock or a lease.
enum class HoldKind { kLock, kLease };

/// One holder of a lock or lease on a file, from a line of /proc/locks.
struct LockHolder {
  pid_t pid = 0;  // 0: a process the system does not show here
  HoldKind kind = HoldKind::kLock;
  bool exclusive = false;  // WRITE rather than READ
};

/// The holders of `file`'s locks and leases in the text of /proc/locks;
/// the processes waiting for one ("->") hold nothing and are left out, and
/// so is `self`.
std::vector<LockHolder> HoldersInProcLocks(std::string_view text, const struct stat& file,
                                           pid_t self);

/// A process as a person can find it: "process 1234 (flock) of uid 1001",
/// its command and account where the system tells them.
std::string DescribeProcess(pid_t pid);

/// The text of /proc/locks now; empty where it cannot be read.
std::string ReadProcLocks();

/// Whether `holder` of the directory `directory`'s lock is a run of this
/// program, which holds its log locked as well: by the executable where
/// the system shows it, else (a confined run sees no other process's) by
/// a run's two locks, the directory's exclusive one and one on another
/// file of the same file system, as `locks` lists them.
bool IsARun(std::string_view locks, const LockHolder& holder, const struct stat& directory);

/// The holders of `file` of the given kind in `locks`, the text of
/// /proc/locks.
std::vector<LockHolder> HoldersOf(std::string_view locks, const struct stat& file, HoldKind kind);

/// "process 1234 (flock) of uid 1001 holds it", every holder of `holders`
/// so; or `unknown` when there is none to name.
std::string HoldersWords(const std::vector<LockHolder>& holders, std::string_view verb,
                         std::string_view unknown);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_LOCK_HOLDERS_H_
