#include "platform/posix/posix_terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {
namespace {

// The places that terminfo looks in for a description, in its order. An
// empty part of TERMINFO_DIRS is passed over.
std::vector<std::string> TerminfoPlaces() {
  std::vector<std::string> places;
  const auto add = [&places](std::string_view place, std::string_view below = {}) {
    if (!place.empty()) places.emplace_back(place).append(below);
  };
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value != nullptr ? value : "");
  };
  add(variable("TERMINFO"));
  add(variable("HOME"), "/.terminfo");
  for (std::string_view list = variable("TERMINFO_DIRS"); !list.empty();) {
    const size_t colon = list.find(':');
    add(list.substr(0, colon));
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  for (const char* system :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    places.emplace_back(system);
  }
  return places;
}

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

// The key wait's handlers, in place before the terminal changes so that no
// signal can leave it changed, and the ones they took the place of.
struct WaitHandlers {
  struct sigaction ending[std::size(kEndingSignals)] = {};
  struct sigaction stopping {};
};

void InstallWaitHandlers(WaitHandlers& previous) {
  struct sigaction ending {};
  ending.sa_handler = EndRestoringTerminal;
  ending.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&ending.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &ending, &previous.ending[i]);
  }
  struct sigaction stopping {};
  stopping.sa_handler = StopRestoringTerminal;
  sigemptyset(&stopping.sa_mask);
  sigaction(SIGTSTP, &stopping, &previous.stopping);
}

void RestoreHandlers(const WaitHandlers& previous) {
  sigaction(SIGTSTP, &previous.stopping, nullptr);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &previous.ending[i], nullptr);
  }
}

}  // namespace

// Cursor escapes go only to a terminal that the terminfo database knows:
// not to TERM=dumb, and not to a name that nothing describes. A
// description lies under the name's first letter, or under that letter's
// code in hexadecimal (the form of macOS and some ncurses builds).
bool TerminalKnown(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 ||
      std::strchr(term, '/') != nullptr) {
    return false;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::string letters[] = {std::string(1, term[0]),
                                 std::string{kHex[first >> 4], kHex[first & 0xF]}};
  for (const std::string& place : TerminfoPlaces()) {
    for (const std::string& letter : letters) {
      std::string path = place;
      path.append("/").append(letter).append("/").append(term);
      if (access(path.c_str(), R_OK) == 0) return true;
    }
  }
  return false;
}

int TerminalWidth(int fd, int otherwise) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return otherwise;
}

void WaitForKeyOnTerminal() {
  const struct timespec pause { 0, 250000000 };
  nanosleep(&pause, nullptr);
  if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  g_waiting_terminal = g_saved_terminal;
  g_waiting_terminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_waiting_terminal.c_cc[VMIN] = 1;
  g_waiting_terminal.c_cc[VTIME] = 0;

  WaitHandlers previous;
  InstallWaitHandlers(previous);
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
  RestoreHandlers(previous);
}

}  // namespace tidewell
