#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/column_text.h"
#include "dos/cp437.h"
#include "dos/dos_attrib.h"
#include "dos/dos_search.h"
#include "platform/posix_confine.h"
#include "platform/posix_time_zone.h"
#include "platform/system_platform.h"

namespace tidewell {
namespace {

// A call that a signal interrupts before it did anything is made again:
// on NFS and FUSE a look-up, an open or a directory read can be.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Fills `entry` in place: the listing looks at every match, and a
// DirectoryEntry made and moved for each costs more than the fields.
void FillEntryFromStat(std::string_view name, const struct stat& st, LocalTimes& local_times,
                       DirectoryEntry& entry) {
  entry.name.assign(name);
  if (S_ISDIR(st.st_mode)) {
    entry.kind = EntryKind::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.kind = EntryKind::kRegular;
  } else if (S_ISLNK(st.st_mode)) {
    entry.kind = EntryKind::kSymlink;
  } else {
    entry.kind = EntryKind::kOther;
  }
  entry.owner_writable = (st.st_mode & S_IWUSR) != 0;
  entry.read_only = entry.hidden = entry.system = entry.archive = entry.marked_directory = false;
  entry.links = static_cast<uint32_t>(st.st_nlink);
  entry.modified = local_times.Of(st.st_mtim.tv_sec);
  entry.size = st.st_size;
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The screen is a courtesy; a closed or full standard output must not
    // stop the run half way through its work. The caller keeps the error.
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool NamesUtf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The screen's encoding follows the locale, whatever standard output is: a
// terminal, a pipe, a file or the journal. A UTF-8 locale that is named but
// not installed still means UTF-8 to whoever reads the text.
bool LocaleIsUtf8() {
  // The first of these that is set decides, as it would for setlocale.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // Where the name says it, the locale's files are not read: the C
  // locale's text is ASCII, and a name that says UTF-8 means UTF-8 whether
  // it is installed or not. Only another name needs the locale itself.
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return false;
  }
  if (NamesUtf8(name)) return true;
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  // Nothing else in the program may depend on the locale.
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

// Cursor escapes go only to a terminal that the terminfo database knows:
// not to TERM=dumb, and not to a name that nothing describes.
bool TerminalKnown(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 ||
      std::strchr(term, '/') != nullptr) {
    return false;
  }
  std::vector<std::string> places;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') {
    places.emplace_back(own);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    places.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr) {
    for (std::string_view list = dirs;;) {
      const size_t colon = list.find(':');
      const std::string_view one = list.substr(0, colon);
      if (!one.empty()) places.emplace_back(one);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                             "/usr/lib/terminfo"}) {
    places.emplace_back(system);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::string hex{kHex[first >> 4], kHex[first & 0xF]};
  for (const std::string& place : places) {
    for (const std::string& letter : {std::string(1, term[0]), hex}) {
      std::string path = place;
      path.append("/").append(letter).append("/").append(term);
      if (access(path.c_str(), R_OK) == 0) return true;
    }
  }
  return false;
}


// The run's directory is the current directory as it was opened at start:
// every later look-up, removal and open is made relative to that handle, so
// a path changed under the run cannot lead it elsewhere.
class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(std::vector<std::string> arguments);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ClockReading Now() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override {
    return CheckTimeZone(std::getenv("TZ"), std::getenv("TZDIR"));
  }
  std::vector<std::string> Arguments() override { return arguments_; }
  CommandLineConventions Conventions() override { return {}; }
  std::string ShownWord(std::string_view word) override;

  void ConsoleWrite(std::string_view bytes) override;
  std::string ScreenFailure() override;
  bool EightBitControls() override { return !utf8_console_; }
  void ErrorWrite(std::string_view bytes) override;
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override;
  bool StdinRedirected() override;
  bool StdoutRedirected() override;
  void WaitForKey() override;
  std::string LastErrorText() override;

  DosError EnterDirectory(std::string_view path) override;
  DosError ReadDirectory(const NameVisitor& visit) override;
  DosError LookUp(std::string_view name, DirectoryEntry& entry) override;
  DosError LookUpWithoutDosAttrib(std::string_view name, DirectoryEntry& entry) override;
  bool ConfineToRunDirectory(bool may_change) override {
    return directory_ != AT_FDCWD && ConfineBeneath(directory_, may_change);
  }
  DosError ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                           std::unique_ptr<RemovalClaim>& claim) override;

  DosError OpenFile(std::string_view name, bool create, int& handle) override;
  DosError FileSize(int handle, int64_t& size) override;
  DosError ReadAt(int handle, int64_t offset, std::span<char> into,
                  size_t& got) override;
  DosError Truncate(int handle, int64_t size) override;
  DosError Append(int handle, std::string_view bytes, size_t& placed) override;
  DosError SyncFile(int handle) override;
  DosError CloseFile(int handle) override;

 private:
  // The program's code page 437 text in the screen's encoding.
  std::string Shown(std::string_view bytes) const;
  // Every failure of a call goes through here, so that its own words can be
  // told afterwards.
  DosError Failed(int error, FileOperation operation) {
    last_error_ = error;
    return DosErrorFromErrno(error, operation);
  }
  // A refusal by a check of the platform's own, not by a call.
  DosError Refused(DosError error) {
    last_error_ = 0;
    return error;
  }
  bool DirectoryRemoved() const;
  // Sets the kept DOS attributes of `entry` from what reading
  // user.DOSATTRIB gave: `length` bytes of `value`, or -1 and errno.
  DosError TakeDosAttrib(ssize_t length, const char* value, DirectoryEntry& entry);

  class Claim;
  void ScreenWrite(std::string_view bytes) {
    const int error = WriteAll(STDOUT_FILENO, bytes);
    if (screen_error_ == 0) screen_error_ = error;
  }

  std::vector<std::string> arguments_;
  int directory_ = -1;
  int last_error_ = 0;
  int screen_error_ = 0;  // of the first screen write that failed
  bool stdin_terminal_ = false;
  bool stdout_terminal_ = false;
  bool utf8_console_ = false;
  bool cursor_moves_ = false;  // a terminal that takes cursor escapes
  int width_ = 80;
  int64_t clock_second_ = -1;
  LocalDateTime clock_local_;
  LocalTimes local_times_;  // of the entries' time stamps
};

}  // namespace

DosError DosErrorFromErrno(int error, FileOperation operation) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      // Creating a file fails this way only when its directory is gone.
      return operation == FileOperation::kCreate ? DosError::kPathNotFound
                                                 : DosError::kFileNotFound;
    case ENOTDIR:
      return DosError::kPathNotFound;
    case ELOOP:
      // Every name the program opens is one of its own directory's, opened
      // without following a link: a link stands there and is refused.
      return operation == FileOperation::kOpen || operation == FileOperation::kCreate
                 ? DosError::kAccessDenied
                 : DosError::kGeneralFailure;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return DosError::kAccessDenied;
    case ETXTBSY:
    case EBUSY:
      return DosError::kSharingViolation;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK:
      return DosError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
      // No room for a new entry, or no room for the bytes.
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull
                                                 : DosError::kDiskFull;
    case EFBIG:
      return DosError::kDiskFull;
    case EBADF:
      return DosError::kInvalidHandle;
    default:
      return DosError::kGeneralFailure;
  }
}

LocalDateTime LocalTimeOf(int64_t seconds) {
  // Years beyond what the C library can express lie far after or far before
  // any clock; they stand at the ends of the range a date can show.
  static constexpr LocalDateTime kLatest{9999, 12, 31, 23, 59, 59};
  static constexpr LocalDateTime kEarliest{0, 1, 1, 0, 0, 0};
  const auto when = static_cast<time_t>(seconds);
  struct tm parts {};
  if (static_cast<int64_t>(when) != seconds || localtime_r(&when, &parts) == nullptr) {
    return seconds > 0 ? kLatest : kEarliest;
  }
  const int64_t year = int64_t{parts.tm_year} + 1900;
  if (year > kLatest.year) return kLatest;
  if (year < kEarliest.year) return kEarliest;
  return LocalDateTime{static_cast<int>(year), parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour, parts.tm_min, parts.tm_sec};
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The offset from UTC of the local time at a moment; false where the C
// library cannot tell.
bool OffsetAt(int64_t seconds, int64_t& offset) {
  const auto when = static_cast<time_t>(seconds);
  struct tm parts {};
  if (localtime_r(&when, &parts) == nullptr) return false;
  offset = parts.tm_gmtoff;
  return true;
}

}  // namespace

void LocalTimes::Learn(Day& kept, int64_t day) {
  kept.day = day;
  kept.local_day = INT64_MIN;
  kept.steady = false;
  kept.change = 86400;
  // The offset at five moments of the day: no zone changes its offset and
  // back again within six hours.
  constexpr int32_t kProbes[] = {0, 21600, 43200, 64800, 86399};
  int64_t offsets[std::size(kProbes)] = {};
  const int64_t start = day * 86400;
  for (size_t i = 0; i < std::size(kProbes); ++i) {
    if (!OffsetAt(start + kProbes[i], offsets[i])) return;
  }
  size_t changes = 0;
  size_t changed_after = 0;
  for (size_t i = 1; i < std::size(kProbes); ++i) {
    if (offsets[i] != offsets[i - 1]) {
      ++changes;
      changed_after = i - 1;
    }
  }
  if (changes > 1) return;
  kept.offset = static_cast<int32_t>(offsets[0]);
  kept.later_offset = static_cast<int32_t>(offsets[std::size(kProbes) - 1]);
  if (changes == 1) {
    // The first second with the later offset, between two probes.
    int32_t before = kProbes[changed_after];
    int32_t after = kProbes[changed_after + 1];
    while (after - before > 1) {
      const int32_t middle = before + (after - before) / 2;
      int64_t offset = 0;
      if (!OffsetAt(start + middle, offset)) return;
      if (offset == offsets[changed_after]) {
        before = middle;
      } else if (offset == kept.later_offset) {
        after = middle;
      } else {
        return;  // a third offset
      }
    }
    kept.change = after;
  }
  kept.steady = true;
}

LocalDateTime LocalTimes::Of(int64_t seconds) {
  // Far from today the C library decides, ends of its range included.
  constexpr int64_t kFirst = 0;                // 1970
  constexpr int64_t kLast = 253402214400 - 1;  // 31 December 9999, less a day
  if (seconds < kFirst || seconds > kLast) return LocalTimeOf(seconds);
  const int64_t utc_day = FloorDiv(seconds, 86400);
  Day& kept = days_[static_cast<size_t>(utc_day) % days_.size()];
  if (kept.day != utc_day) Learn(kept, utc_day);
  if (!kept.steady) return LocalTimeOf(seconds);
  const int64_t second_of_utc_day = seconds - utc_day * 86400;
  const int64_t local =
      seconds + (second_of_utc_day < kept.change ? kept.offset : kept.later_offset);
  const int64_t day = FloorDiv(local, 86400);
  const int64_t second_of_day = local - day * 86400;
  // The date of the local day is kept with the day of UTC, whose stamps
  // mostly fall in one local day.
  if (day != kept.local_day) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    kept.local_day = day;
    kept.date = LocalDateTime{int{date.year()}, static_cast<int>(unsigned{date.month()}),
                              static_cast<int>(unsigned{date.day()})};
  }
  LocalDateTime when = kept.date;
  when.hour = static_cast<int>(second_of_day / 3600);
  when.minute = static_cast<int>(second_of_day / 60 % 60);
  when.second = static_cast<int>(second_of_day % 60);
  return when;
}

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

PosixPlatform::PosixPlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
  // A program that opens a mail file while the run holds its lease for the
  // delete breaks the lease, and the kernel says so with SIGIO, whose
  // default is to end the process. The run lets the lease go as soon as
  // the file is removed, so the signal has nothing to say; ignored first of
  // all, before any call.
  std::signal(SIGIO, SIG_IGN);
  // Before anything is opened: a closed standard descriptor would otherwise
  // be handed to the directory or the log, and the screen text would go
  // into the log.
  OpenMissingStandardDescriptors();
  directory_ = Retried([] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  // A directory we may search but not list still has its files.
  if (directory_ < 0) {
    directory_ = Retried([] { return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  }
  if (directory_ < 0) directory_ = AT_FDCWD;
  // A reader that goes away must not kill the run between a deletion and
  // its log line.
  std::signal(SIGPIPE, SIG_IGN);
  // A log past the file-size limit is a full disk, reported as such, not a
  // silent death between a deletion and its line.
  std::signal(SIGXFSZ, SIG_IGN);
  if (stdout_terminal_) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      width_ = size.ws_col;
    }
    cursor_moves_ = TerminalKnown(std::getenv("TERM"));
  }
  utf8_console_ = LocaleIsUtf8();
}

PosixPlatform::~PosixPlatform() {
  if (directory_ >= 0) close(directory_);
}

ClockReading PosixPlatform::Now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The pruning pass reads the clock for every entry; within one second
  // the local time is the same, so the time zone is consulted once a second.
  if (now.tv_sec != clock_second_) {
    clock_second_ = now.tv_sec;
    clock_local_ = LocalTimeOf(now.tv_sec);
  }
  return ClockReading{clock_local_, static_cast<int>(now.tv_nsec / 10000000)};
}

std::string PosixPlatform::Shown(std::string_view bytes) const {
  if (!utf8_console_) return std::string(bytes);
  // UTF-8 is this system's own text, whose lines end with LF alone; a lone
  // CR (the return to a line's start) stays what it is.
  std::string text = Cp437ToUtf8(bytes);
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::string PosixPlatform::ShownWord(std::string_view word) {
  return utf8_console_ ? Utf8ToCp437(word) : std::string(word);
}

void PosixPlatform::ErrorWrite(std::string_view bytes) {
  if (utf8_console_) {
    (void)WriteAll(STDERR_FILENO, Shown(bytes));
    return;
  }
  // The lines are the program's own ASCII around names and words, whose
  // bytes 80h to 9Fh a terminal would take as control characters here.
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte > 0x9F) {
      shown += c;
      continue;
    }
    shown += '\\';
    shown += static_cast<char>('0' + (byte >> 6));
    shown += static_cast<char>('0' + ((byte >> 3) & 7));
    shown += static_cast<char>('0' + (byte & 7));
  }
  (void)WriteAll(STDERR_FILENO, shown);
}

void PosixPlatform::ConsoleWrite(std::string_view bytes) { ScreenWrite(Shown(bytes)); }

std::string PosixPlatform::ScreenFailure() {
  return screen_error_ == 0 ? std::string() : std::string(std::strerror(screen_error_));
}

void PosixPlatform::ConsoleMoveToColumn(int from, int to) {
  if (cursor_moves_) {
    std::string move = "\r";
    if (to > 1) move += "\x1b[" + std::to_string(to - 1) + "C";
    ScreenWrite(move);
    return;
  }
  ScreenWrite(ColumnMoveAsText(from, to));
}

int PosixPlatform::ConsoleWidth() { return width_; }
bool PosixPlatform::StdinRedirected() { return !stdin_terminal_; }
bool PosixPlatform::StdoutRedirected() { return !stdout_terminal_; }

namespace {

// What the key wait's signal handlers need: the settings to give back, and
// the ones of the wait, to take up again after a stop.
struct termios g_saved_terminal;
struct termios g_waiting_terminal;
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// A signal that ends the program during the wait: the terminal is given
// back, the prompt gets its line end, and the program dies of the same
// signal, so the shell sees it (130 for SIGINT, 143 for SIGTERM).
extern "C" void EndRestoringTerminal(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  const ssize_t written = write(STDOUT_FILENO, "\r\n", 2);
  (void)written;
  // SA_RESETHAND has put back the default action, and SA_NODEFER leaves
  // the signal unblocked, so this ends the process here.
  raise(signal_number);
  errno = saved_errno;
}

// A stop (Ctrl-Z) gives the terminal back while the program is stopped and
// takes up the wait again when it continues.
extern "C" void StopRestoringTerminal(int) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued.
  sigaction(SIGTSTP, &ours, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_waiting_terminal);
  errno = saved_errno;
}

}  // namespace

void PosixPlatform::WaitForKey() {
  const struct timespec pause {0, 250000000};
  nanosleep(&pause, nullptr);
  if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  g_waiting_terminal = g_saved_terminal;
  g_waiting_terminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_waiting_terminal.c_cc[VMIN] = 1;
  g_waiting_terminal.c_cc[VTIME] = 0;

  // The handlers are in place before the terminal changes, so that no
  // signal can leave it changed.
  struct sigaction ending {};
  ending.sa_handler = EndRestoringTerminal;
  ending.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&ending.sa_mask);
  struct sigaction previous[std::size(kEndingSignals)] = {};
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &ending, &previous[i]);
  }
  struct sigaction stopping {};
  stopping.sa_handler = StopRestoringTerminal;
  sigemptyset(&stopping.sa_mask);
  struct sigaction previous_stop {};
  sigaction(SIGTSTP, &stopping, &previous_stop);

  tcflush(STDIN_FILENO, TCIFLUSH);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &g_waiting_terminal) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  // TCSAFLUSH drops what the key sent beyond its first byte (the rest of an
  // arrow key's sequence, or of a UTF-8 letter), so none of it reaches the
  // shell as a command.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);

  sigaction(SIGTSTP, &previous_stop, nullptr);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
}

bool PosixPlatform::DirectoryRemoved() const {
  struct stat st {};
  return Retried([&] { return fstat(directory_, &st); }) == 0 && st.st_nlink == 0;
}

std::string PosixPlatform::LastErrorText() {
  return last_error_ == 0 ? std::string() : std::string(std::strerror(last_error_));
}

DosError PosixPlatform::EnterDirectory(std::string_view path) {
  const std::string where(path);
  // Opened as the directory of the run is at start, a directory we may
  // search but not list included; entered only once it is open, so that a
  // failure leaves the run where it was.
  int entered = Retried(
      [&] { return openat(directory_, where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (entered < 0 && errno == EACCES) {
    entered = Retried(
        [&] { return openat(directory_, where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  }
  if (entered < 0) return Failed(errno, FileOperation::kLookUp);
  if (Retried([&] { return fchdir(entered); }) != 0) {
    const int error = errno;
    close(entered);
    return Failed(error, FileOperation::kLookUp);
  }
  if (directory_ >= 0) close(directory_);
  directory_ = entered;
  return DosError::kNone;
}

DosError PosixPlatform::ReadDirectory(const NameVisitor& visit) {
  const int listing = Retried(
      [&] { return openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return Failed(errno, FileOperation::kLookUp);
  // Read with getdents64 itself rather than through a directory stream, so
  // that an interrupted read is seen and made again: it read nothing and
  // moved nothing.
  alignas(struct dirent64) char buffer[32768];
  DosError result = DosError::kNone;
  for (;;) {
    const ssize_t got = Retried([&] { return getdents64(listing, buffer, sizeof buffer); });
    if (got == 0) break;
    if (got < 0) {
      // The directory was removed while it was read: its end, as the C
      // library's readdir takes it.
      if (errno != ENOENT) result = Failed(errno, FileOperation::kLookUp);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      visit(d->d_name);
      at += d->d_reclen;
    }
  }
  close(listing);
  return result;
}

DosError PosixPlatform::LookUpWithoutDosAttrib(std::string_view name,
                                               DirectoryEntry& entry) {
  // The listing looks at every match: a short name's path is made on the
  // stack.
  char short_path[16];
  std::string long_path;
  const char* path = short_path;
  if (name.size() < sizeof short_path) {
    short_path[name.copy(short_path, name.size())] = '\0';
  } else {
    long_path.assign(name);
    path = long_path.c_str();
  }
  struct stat st {};
  if (Retried([&] { return fstatat(directory_, path, &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  FillEntryFromStat(name, st, local_times_, entry);
  return DosError::kNone;
}

DosError PosixPlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  if (const DosError error = LookUpWithoutDosAttrib(name, entry); error != DosError::kNone) {
    return error;
  }
  const std::string path(name);
  // Every form Samba and Wine write fits with room to spare (Samba's
  // longest, its old version 2 with a short name, under 100 bytes); a value
  // that does not fit is none of theirs.
  char value[256];
  // There is no lgetxattr relative to a directory handle, so the name is
  // taken from the current directory. That is the run's directory itself,
  // as directory_ is, even after a rename: directory_ was opened as ".",
  // and the current directory changes only with it (EnterDirectory).
  const ssize_t length = Retried(
      [&] { return lgetxattr(path.c_str(), kDosAttribName, value, sizeof value); });
  return TakeDosAttrib(length, value, entry);
}

DosError PosixPlatform::TakeDosAttrib(ssize_t length, const char* value,
                                      DirectoryEntry& entry) {
  if (length < 0) {
    const int error = errno;
    // No attribute set, none supported here, or too big to be one: the
    // mode alone, as before Samba or Wine ever touched the file.
    if (error == ENODATA || error == ENOTSUP || error == ERANGE) return DosError::kNone;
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
  return DosError::kNone;
}

// The hold on one mail file, from its look-up to its removal: the
// descriptor that carries the lease, when one was taken.
class PosixPlatform::Claim final : public RemovalClaim {
 public:
  Claim(PosixPlatform& platform, std::string name, int fd, bool leased, bool in_use)
      : platform_(platform), name_(std::move(name)), fd_(fd), leased_(leased),
        in_use_(in_use) {}
  ~Claim() override { Release(); }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool InUse() const override { return in_use_; }

  DosError Remove() override {
    if (in_use_) {
      Release();
      return platform_.Refused(DosError::kSharingViolation);
    }
    // The lease stays held across the unlink, so nobody opens the file
    // between the check and the removal.
    const int removed =
        Retried([&] { return unlinkat(platform_.directory_, name_.c_str(), 0); });
    const int error = errno;
    Release();
    if (removed != 0) return platform_.Failed(error, FileOperation::kRemove);
    return DosError::kNone;
  }

 private:
  void Release() {
    if (fd_ < 0) return;
    // Closing lets the lease go too; giving it back first wakes whoever
    // waits for it at once. Neither can fail in a way that matters now.
    if (leased_) Retried([&] { return fcntl(fd_, F_SETLEASE, F_UNLCK); });
    close(fd_);
    fd_ = -1;
  }

  PosixPlatform& platform_;
  std::string name_;
  int fd_;
  bool leased_;
  bool in_use_;
};

DosError PosixPlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                        std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  const std::string path(name);
  // Looked at by name first: whatever is not a regular file is never
  // opened, since opening a device or a FIFO can do something of its own.
  struct stat named {};
  if (Retried([&] { return fstatat(directory_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return Failed(errno, FileOperation::kLookUp);
  }
  // Nothing that could be in use to a program that opened it: removed as
  // it is, a link as a link.
  const auto unheld = [&](bool in_use = false) -> DosError {
    if (const DosError error = LookUp(name, entry); error != DosError::kNone) return error;
    claim = std::make_unique<Claim>(*this, path, -1, false, in_use);
    return DosError::kNone;
  };
  if (!S_ISREG(named.st_mode)) return unheld();
  const int fd = Retried([&] {
    return openat(directory_, path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) {
    const int error = errno;
    // A file the run may not read (not its own, for a run not root), or
    // one made a link since: the system cannot tell whether it is in use.
    if (error == EACCES || error == EPERM || error == ELOOP) return unheld();
    // Another program holds a lease on it (Samba's kernel oplocks, or a
    // run beside this one), which an open that may not wait is told so.
    if (error == EWOULDBLOCK) return unheld(/*in_use=*/true);
    return Failed(error, FileOperation::kLookUp);
  }
  struct stat st {};
  if (Retried([&] { return fstat(fd, &st); }) != 0) {
    const int error = errno;
    close(fd);
    return Failed(error, FileOperation::kLookUp);
  }
  // Replaced between the two looks: what stands there now decides, looked
  // at without an open.
  if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
    close(fd);
    return unheld();
  }
  bool leased = false;
  bool in_use = false;
  if (Retried([&] { return fcntl(fd, F_SETLEASE, F_WRLCK); }) == 0) {
    leased = true;
  } else {
    const int error = errno;
    switch (error) {
      case EAGAIN:
        // Another open file description of it exists.
        in_use = true;
        break;
      case EINVAL:
      case ENOSYS:
      case ENOTSUP:
      case EACCES:
      case EPERM:
        // No leases here, or none for this run: nothing is known.
        break;
      default:
        close(fd);
        return Failed(error, FileOperation::kLookUp);
    }
  }
  // Whatever fails from here leaves the file to the claim's release.
  auto held = std::make_unique<Claim>(*this, path, fd, leased, in_use);
  FillEntryFromStat(name, st, local_times_, entry);
  char value[256];
  const ssize_t length =
      Retried([&] { return fgetxattr(fd, kDosAttribName, value, sizeof value); });
  if (const DosError error = TakeDosAttrib(length, value, entry); error != DosError::kNone) {
    return error;
  }
  claim = std::move(held);
  return DosError::kNone;
}

DosError PosixPlatform::OpenFile(std::string_view name, bool create,
                                 int& handle) {
  const std::string path(name);
  // Everyone who can write the directory chooses what stands under this
  // name: never follow a link, never wait on a FIFO, never take a terminal
  // as the controlling one.
  constexpr int kFlags =
      O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  if (create) {
    fd = Retried([&] { return openat(directory_, path.c_str(), kFlags | O_CREAT | O_EXCL, 0644); });
    // Somebody made it meanwhile: open what is there, by the same rules.
    if (fd < 0 && errno == EEXIST) create = false;
  }
  if (!create) fd = Retried([&] { return openat(directory_, path.c_str(), kFlags); });
  if (fd < 0) {
    // DOS tells a file that is missing from a directory that is gone, and
    // so does ENOTDIR.
    const int opened = errno;
    const int error = opened == ENOENT && DirectoryRemoved() ? ENOTDIR : opened;
    return Failed(error, create ? FileOperation::kCreate : FileOperation::kOpen);
  }
  // Only a regular file of this name alone is a log: a hard link planted
  // here would lead the run's writes to a file elsewhere. DOS refuses to
  // open a read-only file for writing, whoever asks; the owner write bit
  // is that attribute here.
  struct stat st {};
  if (Retried([&] { return fstat(fd, &st); }) != 0) {
    const int error = errno;
    close(fd);
    return Failed(error, FileOperation::kOpen);
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || (st.st_mode & S_IWUSR) == 0) {
    close(fd);
    return Refused(DosError::kAccessDenied);
  }
  const int status = Retried([&] { return fcntl(fd, F_GETFL); });
  if (status == -1 || Retried([&] { return fcntl(fd, F_SETFL, status & ~O_NONBLOCK); }) == -1) {
    const int error = errno;
    close(fd);
    return Failed(error, FileOperation::kOpen);
  }
  // One run at a time: the lock is held until the file is closed. Another
  // run's lock is EWOULDBLOCK, a lock violation.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    close(fd);
    return Failed(error, FileOperation::kOpen);
  }
  handle = fd;
  return DosError::kNone;
}

DosError PosixPlatform::FileSize(int handle, int64_t& size) {
  struct stat st {};
  if (Retried([&] { return fstat(handle, &st); }) != 0) return Failed(errno, FileOperation::kRead);
  size = st.st_size;
  return DosError::kNone;
}

DosError PosixPlatform::ReadAt(int handle, int64_t offset, std::span<char> into,
                               size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n = pread(handle, into.data() + got, into.size() - got,
                            static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno, FileOperation::kRead);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Truncate(int handle, int64_t size) {
  while (ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return Failed(errno, FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Append(int handle, std::string_view bytes, size_t& placed) {
  placed = 0;
  while (placed < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + placed, bytes.size() - placed);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno, FileOperation::kWrite);
    // A write that takes nothing has found no room.
    if (n == 0) return Failed(ENOSPC, FileOperation::kWrite);
    placed += static_cast<size_t>(n);
  }
  return DosError::kNone;
}

DosError PosixPlatform::SyncFile(int handle) {
  while (fdatasync(handle) != 0) {
    if (errno != EINTR) return Failed(errno, FileOperation::kWrite);
  }
  return DosError::kNone;
}

DosError PosixPlatform::CloseFile(int handle) {
  // On Linux the handle is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return Failed(errno, FileOperation::kClose);
  return DosError::kNone;
}

std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

}  // namespace tidewell
