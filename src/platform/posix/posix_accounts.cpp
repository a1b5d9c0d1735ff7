#include "platform/posix/posix_accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tidewell {
namespace {

constexpr const char* kPasswd = "/etc/passwd";
// More than any passwd file of a machine that keeps its accounts there; a
// larger one is read this far.
constexpr size_t kMostRead = 4 << 20;

UniqueFd OpenPasswd() {
  return UniqueFd(
      Retried([] { return open(kPasswd, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
}

// A name shown on standard error as it is: letters, digits and the marks
// that account names use, nothing that could drive a terminal.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.' || c == '$';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string AccountWords(uid_t uid, std::string_view name) {
  std::string words = "uid " + std::to_string(uid);
  if (PlainName(name)) words += " (" + std::string(name) + ")";
  return words;
}

std::string NameInPasswd(std::string_view passwd, uid_t uid) {
  const std::string wanted = std::to_string(uid);
  while (!passwd.empty()) {
    const size_t end = passwd.find('\n');
    const std::string_view line = passwd.substr(0, end);
    passwd = end == std::string_view::npos ? std::string_view() : passwd.substr(end + 1);
    // name:password:uid:...
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const size_t third = line.find(':', second + 1);
    if (line.substr(second + 1, third - second - 1) == wanted) {
      return std::string(line.substr(0, first));
    }
  }
  return {};
}

void AccountNames::Keep() {
  if (!passwd_) passwd_ = OpenPasswd();
}

std::string AccountNames::WordsFor(uid_t uid) {
  UniqueFd opened_now;
  int fd = passwd_.get();
  if (fd < 0) {
    opened_now = OpenPasswd();
    fd = opened_now.get();
  }
  std::string text;
  if (fd >= 0) {
    constexpr size_t kPiece = size_t{64} * 1024;
    std::vector<char> piece(kPiece);
    for (;;) {
      const auto offset = static_cast<off_t>(text.size());
      const ssize_t n = Retried([&] { return pread(fd, piece.data(), piece.size(), offset); });
      if (n <= 0) break;
      text.append(piece.data(), static_cast<size_t>(n));
      if (text.size() >= kMostRead) break;
    }
  }
  return AccountWords(uid, NameInPasswd(text, uid));
}

}  // namespace tidewell
