#include "platform/posix/posix_time_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "dos/ascii.h"
#include "platform/posix/posix_calls.h"

namespace tidewell {
namespace {

// What glibc needs of a POSIX rule before it takes it: a name of three
// letters or more, or one between "<" and ">", and then an offset that
// starts with a sign or a digit. Without them it keeps UTC.
bool IsPosixRule(std::string_view rule) {
  size_t at = 0;
  if (!rule.empty() && rule[0] == '<') {
    at = 1;
    while (at < rule.size() && (IsAsciiLetter(rule[at]) || IsAsciiDigit(rule[at]) ||
                                rule[at] == '+' || rule[at] == '-')) {
      ++at;
    }
    if (at < 4 || at >= rule.size() || rule[at] != '>') return false;
    ++at;
  } else {
    while (at < rule.size() && IsAsciiLetter(rule[at])) ++at;
    if (at < 3) return false;
  }
  if (at < rule.size() && (rule[at] == '+' || rule[at] == '-')) ++at;
  return at < rule.size() && IsAsciiDigit(rule[at]);
}

// Why the zone file cannot be taken; "" when it can. Opened as every file
// of the run is: never blocking on a FIFO, never taking a terminal.
std::string ZoneFileFault(const std::string& path, int& error) {
  error = 0;
  int opened = -1;
  do {
    opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  const UniqueFd owned(opened);
  const int fd = owned.get();
  if (!owned) {
    error = errno;
    return std::strerror(error);
  }
  struct stat st {};
  std::string fault;
  // The header alone is 44 bytes, from its "TZif" on.
  char header[44];
  int looked = 0;
  do {
    looked = fstat(fd, &st);
  } while (looked != 0 && errno == EINTR);
  if (looked != 0) {
    error = errno;
    fault = std::strerror(error);
  } else if (!S_ISREG(st.st_mode)) {
    fault = "not a time zone file";
  } else {
    size_t got = 0;
    while (got < sizeof header) {
      const ssize_t n = read(fd, header + got, sizeof header - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        fault = std::strerror(error);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (fault.empty() && (got < sizeof header || std::memcmp(header, "TZif", 4) != 0)) {
      fault = "not a time zone file";
    }
  }
  return fault;
}

}  // namespace

std::optional<TimeZoneFault> CheckTimeZone(const char* tz, const char* tzdir,
                                           const char* default_file) {
  if (tz != nullptr && *tz == '\0') return std::nullopt;  // UTC, as asked
  std::string_view name = tz == nullptr ? std::string_view() : std::string_view(tz);
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  int error = 0;
  if (name.empty()) {
    // The system's own zone, and UTC where it has none.
    const std::string fault = ZoneFileFault(default_file, error);
    if (fault.empty() || error == ENOENT) return std::nullopt;
    return TimeZoneFault{default_file, fault};
  }
  std::string path(name);
  if (name[0] != '/') {
    const std::string_view dir =
        tzdir != nullptr && *tzdir != '\0' ? std::string_view(tzdir) : "/usr/share/zoneinfo";
    path = std::string(dir) + "/" + path;
  }
  const std::string fault = ZoneFileFault(path, error);
  if (fault.empty() || IsPosixRule(name)) return std::nullopt;
  // UTC by name is what the C library falls back to anyway.
  if (name == "UTC" || name == "GMT") return std::nullopt;
  return TimeZoneFault{std::string(tz), fault};
}

}  // namespace tidewell
