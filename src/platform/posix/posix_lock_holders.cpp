#include "platform/posix/posix_lock_holders.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/posix/posix_calls.h"

namespace tidewell {
namespace {

// The words of a line, split at blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::optional<unsigned long long> NumberOf(std::string_view text, int base) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  const std::string digits(text);
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, base);
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  return value;
}

// One line of /proc/locks that holds something: "1: FLOCK  ADVISORY  WRITE
// 1234 08:01:5678 0 EOF", the device's numbers in hexadecimal, as the
// kernel writes them. A waiter's line, with "->" after its number, holds
// nothing.
struct LockLine {
  std::string_view type;
  bool exclusive = false;
  pid_t pid = 0;  // 0 where the line names no process (OFD locks, -1)
  unsigned long long major_number = 0, minor_number = 0, inode = 0;

  bool Names(const struct stat& file) const {
    return major_number == major(file.st_dev) && minor_number == minor(file.st_dev) &&
           inode == file.st_ino;
  }
  bool OnDeviceOf(const struct stat& file) const {
    return major_number == major(file.st_dev) && minor_number == minor(file.st_dev);
  }
};

std::optional<LockLine> ParseLockLine(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  if (words.size() < 6 || words[1] == "->") return std::nullopt;
  const std::string_view where = words[5];
  const size_t first = where.find(':');
  const size_t second = where.find(':', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  const auto major_number = NumberOf(where.substr(0, first), 16);
  const auto minor_number = NumberOf(where.substr(first + 1, second - first - 1), 16);
  const auto inode = NumberOf(where.substr(second + 1), 10);
  if (!major_number || !minor_number || !inode) return std::nullopt;
  LockLine parsed;
  parsed.type = words[1];
  parsed.exclusive = words[3] == "WRITE";
  const std::optional<unsigned long long> pid = NumberOf(words[4], 10);
  parsed.pid = pid ? static_cast<pid_t>(*pid) : 0;
  parsed.major_number = *major_number;
  parsed.minor_number = *minor_number;
  parsed.inode = *inode;
  return parsed;
}

// Each line of `text` that holds something, to `visit`.
template <typename Visit>
void ForEachLockLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const std::optional<LockLine> parsed = ParseLockLine(line)) visit(*parsed);
  }
}

// The whole of a small file of /proc; empty when it cannot be read.
std::string ReadProcFile(const char* path) {
  const UniqueFd fd(Retried([&] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
  if (!fd) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = Retried([&] { return read(fd.get(), buffer, sizeof buffer); });
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // Beyond any machine's locks that a person would read through.
    if (text.size() > (size_t{16} << 20)) break;
  }
  return text;
}

std::string ExecutableOf(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char target[4096];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace

std::vector<LockHolder> HoldersInProcLocks(std::string_view text, const struct stat& file,
                                           pid_t self) {
  std::vector<LockHolder> holders;
  ForEachLockLine(text, [&](const LockLine& line) {
    const bool lease = line.type == "LEASE" || line.type == "DELEG";
    const bool lock = line.type == "FLOCK" || line.type == "POSIX" || line.type == "OFDLCK";
    if ((!lease && !lock) || !line.Names(file)) return;
    if (line.pid == self && self != 0) return;
    // Named once, however many of its locks the file has or the reading
    // of a changing /proc/locks repeats.
    const HoldKind kind = lease ? HoldKind::kLease : HoldKind::kLock;
    for (LockHolder& other : holders) {
      if (other.pid != line.pid || other.kind != kind) continue;
      other.exclusive = other.exclusive || line.exclusive;
      return;
    }
    holders.push_back(LockHolder{line.pid, kind, line.exclusive});
  });
  return holders;
}

std::string DescribeProcess(pid_t pid) {
  if (pid <= 0) return "a process this system does not show";
  std::string words = "process " + std::to_string(pid);
  // The executable's name, as ps shows a command; where it cannot be read
  // (another account's process, for a run that is not root), its own name
  // for itself.
  std::string command = ExecutableOf(pid);
  if (const size_t slash = command.rfind('/'); slash != std::string::npos) {
    command.erase(0, slash + 1);
  }
  if (command.empty()) {
    command = ReadProcFile(("/proc/" + std::to_string(pid) + "/comm").c_str());
    while (!command.empty() && command.back() == '\n') command.pop_back();
  }
  std::string shown;
  for (const char c : command) {
    // Whoever started it chose its name: nothing of it may drive a terminal.
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  if (!shown.empty()) words += " (" + shown + ")";
  // The owner of its directory in /proc is its account.
  struct stat st {};
  if (Retried([&] {
        return fstatat(AT_FDCWD, ("/proc/" + std::to_string(pid)).c_str(), &st, 0);
      }) == 0) {
    words += " of uid " + std::to_string(st.st_uid);
  }
  return words;
}

std::string ReadProcLocks() { return ReadProcFile("/proc/locks"); }

bool IsARun(std::string_view locks, const LockHolder& holder, const struct stat& directory) {
  if (holder.pid <= 0 || !holder.exclusive) return false;
  const std::string own = ExecutableOf(getpid());
  if (const std::string theirs = ExecutableOf(holder.pid); !own.empty() && !theirs.empty()) {
    return own == theirs;
  }
  // Its other exclusive flock, on another file of the same file system.
  bool run = false;
  ForEachLockLine(locks, [&](const LockLine& line) {
    run = run || (line.type == "FLOCK" && line.exclusive && line.pid == holder.pid &&
                  line.OnDeviceOf(directory) && !line.Names(directory));
  });
  return run;
}

std::vector<LockHolder> HoldersOf(std::string_view locks, const struct stat& file, HoldKind kind) {
  std::vector<LockHolder> holders;
  for (const LockHolder& holder : HoldersInProcLocks(locks, file, getpid())) {
    if (holder.kind == kind) holders.push_back(holder);
  }
  return holders;
}

std::string HoldersWords(const std::vector<LockHolder>& holders, std::string_view verb,
                         std::string_view unknown) {
  std::string words;
  for (const LockHolder& holder : holders) {
    if (!words.empty()) words += "; ";
    words += DescribeProcess(holder.pid) + " " + std::string(verb);
  }
  return words.empty() ? std::string(unknown) : words;
}

}  // namespace tidewell
