#include "platform/posix/posix_confine.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/posix_calls.h"
#endif

namespace tidewell {

#if defined(__linux__) && defined(SYS_landlock_create_ruleset)
namespace {

// The rights of later ABIs, by their kernel values, for C library headers
// older than the kernel (Debian 12's stop at ABI 2).
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)  // ABI 3
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)  // ABI 5
#endif
#ifndef LANDLOCK_ACCESS_FS_RESOLVE_UNIX
#define LANDLOCK_ACCESS_FS_RESOLVE_UNIX (1ULL << 16)  // ABI 9
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)  // ABI 4
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_TCP
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)  // ABI 4
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_UDP
#define LANDLOCK_ACCESS_NET_BIND_UDP (1ULL << 2)  // ABI 10
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_SEND_UDP
#define LANDLOCK_ACCESS_NET_CONNECT_SEND_UDP (1ULL << 3)  // ABI 10
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)  // ABI 6
#endif
#ifndef LANDLOCK_SCOPE_SIGNAL
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)  // ABI 6
#endif

// The ruleset's attributes as ABI 6 has them; an older kernel is given
// only the part it knows, since it refuses a longer one (E2BIG).
struct RulesetAttributes {
  uint64_t handled_access_fs = 0;
  uint64_t handled_access_net = 0;  // ABI 4
  uint64_t scoped = 0;              // ABI 6
};

// ABI 1's rights: bits 0 to 12, execute to making a symbolic link.
constexpr uint64_t kFirstFileRights = (1ULL << 13) - 1;

constexpr uint64_t kReadRights = LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_READ_FILE;
// The log is a regular file, and the holding place the one directory a
// run makes: no other kind of entry may be made. A removal moves a mail
// file into the holding place and the next run may move it back, which
// is a rename from one directory to another (REFER, from ABI 2).
constexpr uint64_t kChangeRights = LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                   LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_TRUNCATE |
                                   LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_REFER;

// LeakSanitizer, at the end of a sanitized build's run, reads the process's
// own threads from /proc.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

// The file the C library reads the local time zone from, as glibc names
// it: TZ unset is /etc/localtime, an empty TZ is UTC's file, a leading
// colon is dropped, and a relative name is looked for under TZDIR.
std::string ZoneFile() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return "/etc/localtime";
  std::string name = *tz == '\0' ? "Universal" : tz;
  if (name[0] == ':') name.erase(0, 1);
  if (name.empty() || name[0] == '/') return name;
  const char* dir = secure_getenv("TZDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + name;
}

long CreateRuleset(const RulesetAttributes* attributes, size_t size, uint32_t flags) {
  return syscall(SYS_landlock_create_ruleset, attributes, size, flags);
}

bool AddPathRule(int ruleset, int parent, uint64_t rights) {
  struct landlock_path_beneath_attr beneath {};
  beneath.allowed_access = rights;
  beneath.parent_fd = parent;
  return syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
}

// The rules, each one's descriptor closed again; false when one is not in.
bool AddRules(int ruleset, int directory, uint64_t handled, bool may_change) {
  if (!AddPathRule(ruleset, directory,
                   handled & (kReadRights | (may_change ? kChangeRights : 0)))) {
    return false;
  }
  // The C library reads the zone at its first local time and never again;
  // should it ever read it anew, a zone it cannot read would become UTC,
  // and every age would be off by the offset. A zone that is not there is
  // UTC already.
  if (kLeakChecked) {
    const UniqueFd own(open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!own) return false;
    if (!AddPathRule(ruleset, own.get(),
                     LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_READ_FILE)) {
      return false;
    }
  }
  // Who holds the directory's lock or the log, for the words of a run that
  // will not wait on another account: /proc/locks alone, read. A /proc that
  // hides it (a unit's ProcSubset=pid) leaves the holder unnamed.
  if (const UniqueFd locks(open("/proc/locks", O_PATH | O_CLOEXEC)); locks) {
    if (!AddPathRule(ruleset, locks.get(), LANDLOCK_ACCESS_FS_READ_FILE)) return false;
  }
  const std::string zone = ZoneFile();
  const UniqueFd zone_fd(open(zone.c_str(), O_PATH | O_CLOEXEC));
  if (!zone_fd) return errno == ENOENT || errno == ENOTDIR;
  return AddPathRule(ruleset, zone_fd.get(), LANDLOCK_ACCESS_FS_READ_FILE);
}

}  // namespace

bool ConfineBeneath(int directory, bool may_change) {
  if (directory < 0) return false;
  const long abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  // ABI 1 refuses every rename from one directory to another, which the
  // removals need; a run that removes goes without it there.
  if (abi < 2 && may_change) return false;

  // Every right the kernel's ABI knows is handled, so that none is left
  // allowed unless a rule grants it.
  RulesetAttributes attributes;
  size_t size = sizeof attributes.handled_access_fs;
  attributes.handled_access_fs = kFirstFileRights;
  if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 4) {
    // The program uses no network: no rule, so every TCP (and from ABI 10
    // UDP) bind, connect and send is refused.
    attributes.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    size = offsetof(RulesetAttributes, scoped);
  }
  if (abi >= 5) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  if (abi >= 6) {
    attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    size = sizeof attributes;
  }
  // Nor does it reach a unix socket by its name.
  if (abi >= 9) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_RESOLVE_UNIX;
  if (abi >= 10) {
    attributes.handled_access_net |=
        LANDLOCK_ACCESS_NET_BIND_UDP | LANDLOCK_ACCESS_NET_CONNECT_SEND_UDP;
  }

  // Read now, before anything outside may be read: the local time zone.
  tzset();

  const UniqueFd ruleset(static_cast<int>(CreateRuleset(&attributes, size, 0)));
  if (!ruleset) return false;
  bool confined = AddRules(ruleset.get(), directory, attributes.handled_access_fs, may_change);
  // Needed by a process without CAP_SYS_ADMIN; the program never runs
  // another, so it loses nothing by it.
  if (confined) confined = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (confined) confined = syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0;
  return confined;
}

ConfinementSupport ProbeConfinement() {
  const auto refused = [](const char* why, const char* call, int error) {
    return ConfinementSupport{false,
                              std::string(why) + " (" + call + ": " + std::strerror(error) + ")"};
  };
  const long abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    const int error = errno;
    // A filter may answer ENOSYS as well, as Docker's does for calls it
    // does not know.
    if (error == ENOSYS) {
      return refused("this kernel has no Landlock, or a filter hides it", "landlock_create_ruleset",
                     error);
    }
    if (error == EOPNOTSUPP) {
      return refused("Landlock is off in this kernel", "landlock_create_ruleset", error);
    }
    return refused("a filter refuses Landlock", "landlock_create_ruleset", error);
  }
  // Without no_new_privs the kernel refuses the restriction of a process
  // that is not root before it looks at the ruleset.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return refused("no new privileges refused", "prctl", errno);
  }
  // Given no ruleset, the kernel answers EBADF; any other answer is a
  // filter's, which would refuse a run's call as well.
  if (syscall(SYS_landlock_add_rule, -1, LANDLOCK_RULE_PATH_BENEATH, nullptr, 0) != 0 &&
      errno != EBADF) {
    return refused("a filter refuses Landlock", "landlock_add_rule", errno);
  }
  if (syscall(SYS_landlock_restrict_self, -1, 0) != 0 && errno != EBADF) {
    return refused("a filter refuses Landlock", "landlock_restrict_self", errno);
  }
  return {true, "Landlock ABI " + std::to_string(abi)};
}

#else

// No Landlock here: the program's own checks alone keep the run inside.
bool ConfineBeneath(int, bool) { return false; }
ConfinementSupport ProbeConfinement() { return {false, "this build has no Landlock"}; }

#endif

}  // namespace tidewell
