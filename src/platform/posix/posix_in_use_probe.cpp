// Whether a run here can tell a mail file in use: the in-use probe of --check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_platform.h"

namespace tidewell {

namespace {

// What the read lease's grant (0) or `error` tells of the lease a run
// would take.
void TellLease(int granted, int error, InUseSupport& support) {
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
}

// Asks the entry `name` of `directory`, when it is a regular file that can
// be opened: true once the lease has answered, which `support` then tells.
// A file the run may not read says so in `support` and lets the next one
// be asked.
bool AskedOf(int directory, const std::string& name, InUseSupport& support) {
  struct stat named {};
  if (Retried([&] { return fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0 ||
      !S_ISREG(named.st_mode)) {
    return false;
  }
  const UniqueFd asked(Retried([&] {
    return openat(directory, name.c_str(),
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
    return false;
  }
  struct stat st {};
  const bool same = Retried([&] { return fstat(fd, &st); }) == 0 && S_ISREG(st.st_mode) &&
                    st.st_dev == named.st_dev && st.st_ino == named.st_ino;
  if (!same) return false;
  const int granted = Retried([&] { return fcntl(fd, F_SETLEASE, F_RDLCK); });
  const int error = errno;
  if (granted == 0) Retried([&] { return fcntl(fd, F_SETLEASE, F_UNLCK); });
  TellLease(granted, error, support);
  return true;
}

}  // namespace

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
    if (AskedOf(directory_.get(), name, support)) return support;
  }
  return support;
}

}  // namespace tidewell
