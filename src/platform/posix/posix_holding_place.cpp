#include "platform/posix/posix_holding_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_log_file.h"

namespace tidewell {
namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::string HeldName(std::string_view name, const HeldStamp& stamp) {
  // Every removal names its file so: written with to_chars, a tenth of
  // what a formatted print takes.
  char words[64];
  char* at = words;
  char* const end = words + sizeof words;
  *at++ = '~';
  at = std::to_chars(at, end, static_cast<long long>(stamp.modified.tv_sec)).ptr;
  *at++ = '.';
  char nanoseconds[9];
  long rest = stamp.modified.tv_nsec;
  for (size_t i = sizeof nanoseconds; i-- > 0; rest /= 10) {
    nanoseconds[i] = static_cast<char>('0' + rest % 10);
  }
  at = std::copy(nanoseconds, nanoseconds + sizeof nanoseconds, at);
  *at++ = '~';
  at = std::to_chars(at, end, static_cast<long long>(stamp.size)).ptr;
  std::string held;
  held.reserve(name.size() + static_cast<size_t>(at - words));
  held.append(name).append(words, at);
  return held;
}

namespace {

// Decimal digits alone, at most 18 of them.
std::optional<long long> DigitsOf(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<HeldNameParts> ParseHeldName(std::string_view held) {
  const size_t last = held.rfind('~');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::optional<long long> size = DigitsOf(held.substr(last + 1));
  const size_t tilde = held.rfind('~', last - 1);
  if (!size || tilde == std::string_view::npos || tilde == 0) return std::nullopt;
  const std::string_view time = held.substr(tilde + 1, last - tilde - 1);
  const size_t dot = time.find('.');
  if (dot == std::string_view::npos || time.size() - dot - 1 != 9) return std::nullopt;
  std::string_view seconds = time.substr(0, dot);
  const bool negative = !seconds.empty() && seconds[0] == '-';
  if (negative) seconds.remove_prefix(1);
  const std::optional<long long> whole = DigitsOf(seconds);
  const std::optional<long long> nanoseconds = DigitsOf(time.substr(dot + 1));
  if (!whole || !nanoseconds) return std::nullopt;
  HeldNameParts parts{std::string(held.substr(0, tilde)), {}};
  parts.stamp.modified.tv_sec = static_cast<time_t>(negative ? -*whole : *whole);
  parts.stamp.modified.tv_nsec = static_cast<long>(*nanoseconds);
  parts.stamp.size = *size;
  return parts;
}

Status HoldingPlace::Open(int directory, bool make) {
  if (fd_) return Status::Ok();
  const std::string name(kHoldingPlaceName);
  if (make) {
    if (Retried([&] { return mkdirat(directory, name.c_str(), 0700); }) != 0 && errno != EEXIST) {
      return Failed(errno, FileOperation::kCreate);
    }
  }
  // Whoever can write the run's directory chooses what stands under the
  // name: a link is not followed, a FIFO or device not waited on.
  UniqueFd fd(Retried([&] {
    return openat(directory, name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }));
  if (!fd) {
    const int error = errno;
    if (error == ENOENT && !make) return Refused(DosError::kFileNotFound);
    if (error == ELOOP || error == ENOTDIR) return Refused(DosError::kAccessDenied);
    return Failed(error, FileOperation::kOpen);
  }
  struct stat st {};
  if (Retried([&] { return fstat(fd.get(), &st); }) != 0)
    return Failed(errno, FileOperation::kOpen);
  // The run's own, or that of the mail directory's owner, who can change
  // anything there anyway (a run as root after runs as the mail's owner),
  // and nobody else's to read or change: what it holds is mail that the
  // log says was removed.
  const bool owned = StandingOf(st.st_uid, directory) != OwnerStanding::kOther;
  if (!S_ISDIR(st.st_mode) || !owned || (st.st_mode & 077) != 0) {
    return Refused(DosError::kAccessDenied);
  }
  fd_ = std::move(fd);
  return Status::Ok();
}

Status HoldingPlace::MoveAside(int directory, const std::string& name, const HeldStamp& stamp,
                               std::string& held) {
  if (Status opened = Open(directory, true); !opened.ok()) return opened;
  held = HeldName(name, stamp);
  if (Retried([&] {
        return renameat2(directory, name.c_str(), fd_.get(), held.c_str(), RENAME_NOREPLACE);
      }) != 0) {
    return Failed(errno, FileOperation::kRemove);
  }
  return Status::Ok();
}

int HoldingPlace::PutBack(int directory, const std::string& held, const std::string& name) {
  return Retried([&] {
           return renameat2(fd_.get(), held.c_str(), directory, name.c_str(), RENAME_NOREPLACE);
         }) == 0
             ? 0
             : errno;
}

Status HoldingPlace::Finish(int directory, std::vector<HeldFile>& finished) {
  finished.clear();
  Status opened = Open(directory, false);
  if (opened.code() == DosError::kFileNotFound) return Status::Ok();
  if (!opened.ok()) return opened;
  std::vector<std::string> names;
  Status read = ReadDirectoryAt(fd_.get(), [&names](std::string_view name) {
    if (name != "." && name != "..") names.emplace_back(name);
  });
  if (!read.ok()) return read;
  for (const std::string& held : names) finished.push_back(FinishOne(directory, held));
  return Status::Ok();
}

namespace {

// A held file that could not be finished, with the system's words.
HeldFile FailedToFinish(HeldFile& file, int error) {
  file.fate = HeldFate::kFailed;
  file.words = Failed(error, FileOperation::kRemove).words();
  return file;
}

// Unwritten since it was held (`named` its look in the holding place
// `place`): removed unless another program has it open, which a write
// lease tells and, held over the unlink, makes an opener wait for.
HeldFile RemoveUnwritten(int place, HeldFile& file, const struct stat& named) {
  const std::string& held = file.held;
  const UniqueFd fd(Retried([&] {
    return openat(place, held.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  }));
  bool leased = false;
  if (fd) {
    struct stat st {};
    if (Retried([&] { return fstat(fd.get(), &st); }) != 0) return FailedToFinish(file, errno);
    if (st.st_ino != named.st_ino || st.st_dev != named.st_dev) {
      file.fate = HeldFate::kStillOpen;
      return file;
    }
    if (Retried([&] { return fcntl(fd.get(), F_SETLEASE, F_WRLCK); }) == 0) {
      leased = true;
    } else if (errno == EAGAIN) {
      file.fate = HeldFate::kStillOpen;
      return file;
    }
  } else if (errno == EWOULDBLOCK) {
    file.fate = HeldFate::kStillOpen;
    return file;
  }
  if (Retried([&] { return unlinkat(place, held.c_str(), 0); }) != 0) {
    return FailedToFinish(file, errno);
  }
  if (leased) {
    const int lease = Retried([&] { return fcntl(fd.get(), F_GETLEASE); });
    if (lease != -1 && lease != F_WRLCK) file.fate = HeldFate::kOpenedAsRemoved;
  }
  return file;
}

}  // namespace

HeldFile HoldingPlace::FinishOne(int directory, const std::string& held) {
  HeldFile file;
  file.held = held;
  const std::optional<HeldNameParts> parts = ParseHeldName(held);
  struct stat named {};
  if (!parts ||
      Retried([&] { return fstatat(fd_.get(), held.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0 ||
      !S_ISREG(named.st_mode)) {
    file.name = held;
    file.fate = HeldFate::kNotHeld;
    return file;
  }
  file.name = parts->name;
  // Written since it was held: back under its name, never over a file
  // made since under the same name.
  if (!SameTime(named.st_mtim, parts->stamp.modified) || named.st_size != parts->stamp.size) {
    if (const int error = PutBack(directory, held, file.name); error != 0) {
      if (error != EEXIST) return FailedToFinish(file, error);
      file.fate = HeldFate::kNameTaken;
      return file;
    }
    file.fate = HeldFate::kPutBack;
    return file;
  }
  return RemoveUnwritten(fd_.get(), file, named);
}

}  // namespace tidewell
