// The real binary on a pseudo-terminal that the test opens: the key wait of
// the fatal stop, signals and stops during it, and column placement on a
// terminal without cursor escapes. The run is started as a job-control
// shell starts a command, in a process group of its own in the terminal's
// foreground, so that a stop (Ctrl-Z) stops it as it would at a prompt.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

class OnTerminal {
 public:
  // Starts `argv` (the program first) in `dir` on a new pseudo-terminal.
  OnTerminal(const ScratchDir& dir, const std::vector<std::string>& argv,
             const char* term = "xterm") {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    // Output bytes as the program writes them: no LF to CR LF.
    struct termios settings {};
    tcgetattr(slave_, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave_, TCSANOW, &settings);

    int reports[2];
    if (pipe(reports) != 0) throw std::runtime_error("pipe");
    const pid_t session = fork();
    if (session == 0) {
      close(master_);
      close(reports[0]);
      RunSession(dir, argv, term, reports[1]);
    }
    session_ = session;
    close(reports[1]);
    reports_ = reports[0];
    const std::string first = NextReport();
    program_ = first.rfind("pid ", 0) == 0 ? std::stoi(first.substr(4)) : -1;
  }

  ~OnTerminal() {
    if (program_ > 0) kill(program_, SIGKILL);
    waitpid(session_, nullptr, 0);
    close(master_);
    close(slave_);
    close(reports_);
  }

  pid_t program() const { return program_; }

  // The next line from the session: "stopped", "exit N" or "signal N".
  std::string NextReport() {
    std::string line;
    char c = 0;
    while (WaitReadable(reports_) && read(reports_, &c, 1) == 1 && c != '\n') line += c;
    if (line.rfind("exit", 0) == 0 || line.rfind("signal", 0) == 0) program_ = -1;
    return line;
  }

  // Reads the screen until it holds `text`; false after the patience ends.
  bool ReadUntil(const std::string& text) {
    const auto deadline = Clock::now() + kPatience;
    while (screen_.find(text) == std::string::npos) {
      if (Clock::now() > deadline || !WaitReadable(master_)) return false;
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits until the terminal's echo is on or off.
  bool WaitForEcho(bool on) {
    const auto deadline = Clock::now() + kPatience;
    while (Echoes() != on) {
      if (Clock::now() > deadline) return false;
      usleep(2000);
    }
    // The wait reads its key right after it changes the settings.
    usleep(20000);
    return true;
  }

  bool Echoes() const {
    struct termios settings {};
    tcgetattr(slave_, &settings);
    return (settings.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
  }

  void Type(const std::string& keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("typing");
    }
  }

  const std::string& screen() const { return screen_; }

 private:
  static bool WaitReadable(int fd) {
    struct pollfd one = {fd, POLLIN, 0};
    return poll(&one, 1, static_cast<int>(kPatience / std::chrono::milliseconds(1))) == 1;
  }

  // In the session's leader: the stand-in for a shell with job control.
  [[noreturn]] void RunSession(const ScratchDir& dir, const std::vector<std::string>& argv,
                               const char* term, int reports) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave_, getpid());
      signal(SIGTTOU, SIG_DFL);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      close(slave_);
      close(reports);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      setenv("LC_ALL", "C", 1);
      if (term != nullptr) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      std::vector<std::string> copies = argv;
      std::vector<char*> words;
      for (std::string& word : copies) words.push_back(word.data());
      words.push_back(nullptr);
      execv(words[0], words.data());
      _exit(127);
    }
    setpgid(program, program);
    const auto say = [reports](const std::string& line) {
      const std::string with_end = line + "\n";
      if (write(reports, with_end.data(), with_end.size()) < 0) _exit(1);
    };
    say("pid " + std::to_string(program));
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED) != program) _exit(1);
      if (WIFSTOPPED(status)) {
        say("stopped");
        continue;
      }
      say(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WTERMSIG(status)));
      _exit(0);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int reports_ = -1;
  pid_t session_ = -1;
  pid_t program_ = -1;
  std::string screen_;
};

constexpr char kPrompt[] = "Hit any key to return to system";

// A mail directory whose log cannot be opened: the run stops at once and,
// with a person at the terminal, waits for a key.
struct StoppingDir {
  StoppingDir() { mkdir(dir.At("TideWell.Log").c_str(), 0755); }
  ScratchDir dir;
};

TEST(Terminal, TheKeyWaitTakesOneKeyAndLeavesNothingForTheShell) {
  StoppingDir stopping;
  // What the shell reads after the run shows whether any of the key's bytes
  // were left over.
  OnTerminal terminal(stopping.dir,
                      {"/bin/sh", "-c",
                       "\"$0\"; status=$?; IFS= read -r rest; printf '[%s] %s\\n' \"$rest\" "
                       "\"$status\"",
                       TIDEWELL_BINARY});
  ASSERT_TRUE(terminal.ReadUntil(kPrompt)) << terminal.screen();
  ASSERT_TRUE(terminal.WaitForEcho(false));
  terminal.Type("\x1b[A");  // an arrow key: three bytes
  ASSERT_TRUE(terminal.WaitForEcho(true));
  terminal.Type("typed\n");
  ASSERT_TRUE(terminal.ReadUntil("] ")) << terminal.screen();
  ASSERT_TRUE(terminal.ReadUntil("\n")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("[typed] 1\n"), std::string::npos) << terminal.screen();
  // Standard error, the same terminal, names the file and the cause that
  // the screen's line does not, before the wait and between the screen's
  // own lines; it ends in LF as every standard error line does.
  EXPECT_EQ(terminal.screen().substr(0, terminal.screen().find("typed")),
            expected::kBanner +
                "\r\nPath/File access error in module TIDEWELL at address 2B10:0030\r\n"
                "tidewell: TideWell.Log: cannot be opened (Is a directory)\n"
                "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(terminal.NextReport(), "exit 0");
}

TEST(Terminal, ASignalDuringTheKeyWaitGivesTheTerminalBackAndEndsTheRunByIt) {
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    StoppingDir stopping;
    OnTerminal terminal(stopping.dir, {TIDEWELL_BINARY});
    ASSERT_TRUE(terminal.ReadUntil(kPrompt)) << signal_number;
    ASSERT_TRUE(terminal.WaitForEcho(false)) << signal_number;
    if (signal_number == SIGINT) {
      terminal.Type("\x03");  // Ctrl-C, as a person would
    } else {
      kill(terminal.program(), signal_number);
    }
    EXPECT_EQ(terminal.NextReport(), "signal " + std::to_string(signal_number));
    EXPECT_TRUE(terminal.Echoes()) << signal_number;
    ASSERT_TRUE(terminal.ReadUntil(std::string(kPrompt) + "\r\n")) << signal_number;
  }
}

TEST(Terminal, AStopGivesTheTerminalBackAndTheWaitGoesOnAfterIt) {
  StoppingDir stopping;
  OnTerminal terminal(stopping.dir, {TIDEWELL_BINARY});
  ASSERT_TRUE(terminal.ReadUntil(kPrompt));
  ASSERT_TRUE(terminal.WaitForEcho(false));
  kill(terminal.program(), SIGTSTP);
  EXPECT_EQ(terminal.NextReport(), "stopped");
  EXPECT_TRUE(terminal.Echoes());
  kill(terminal.program(), SIGCONT);
  ASSERT_TRUE(terminal.WaitForEcho(false));
  terminal.Type("k");
  EXPECT_EQ(terminal.NextReport(), "exit 1");
  EXPECT_TRUE(terminal.Echoes());
}

bool TerminfoHas(const std::string& entry) {
  for (const char* place : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (access((std::string(place) + "/" + entry[0] + "/" + entry).c_str(), R_OK) == 0) {
      return true;
    }
  }
  return false;
}

TEST(Terminal, TheCountStandsAtColumn23WithEscapesOnlyWhereTheTerminalIsKnown) {
  static const struct {
    const char* term;  // nullptr: TERM is not set
    const char* progress_line;
  } kCases[] = {
      {"xterm", "Analyzing Mail Files :\r\x1b[22C 2 \r\n"},
      {"dumb", "Analyzing Mail Files : 2 \r\n"},
      {"no-such-terminal", "Analyzing Mail Files : 2 \r\n"},
      {nullptr, "Analyzing Mail Files : 2 \r\n"},
  };
  for (const auto& c : kCases) {
    const std::string what = c.term != nullptr ? c.term : "(no TERM)";
    if (c.term != nullptr && std::string(c.term) == "xterm" && !TerminfoHas("xterm")) {
      std::cerr << "no terminfo entry for xterm here; case skipped\n";
      continue;
    }
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 1);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 1);
    OnTerminal terminal(dir, {TIDEWELL_BINARY}, c.term);
    ASSERT_TRUE(terminal.ReadUntil("Finis\r\n")) << what << terminal.screen();
    EXPECT_EQ(terminal.screen(), expected::kBanner + c.progress_line + "Finis\r\n") << what;
    EXPECT_EQ(terminal.NextReport(), "exit 0") << what;
  }
}

// On a terminal the lines that -v and a preview add come as they are made,
// each whole, and the count still stands at column 23 by the cursor.
TEST(Terminal, TheLinesOfVerboseAndPreviewRunsWithTheCountInPlace) {
  if (!TerminfoHas("xterm")) GTEST_SKIP() << "no terminfo entry for xterm here";
  static const struct {
    const char* option;
    const char* first_line;
    const char* file_line;  // "" for the log's deletion line
    const char* last;       // what the screen ends with
  } kCases[] = {
      {"-v", "", "", "Finis\r\n"},
      {"-n", "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n",
       "Would delete MAIL1.DAT, 100 days old\r\n",
       "Dry run: nothing was deleted and nothing was logged.\r\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 1);
    OnTerminal terminal(dir, {TIDEWELL_BINARY, c.option});
    ASSERT_TRUE(terminal.ReadUntil(c.last)) << c.option << terminal.screen();
    const std::string file_line = *c.file_line != '\0' ? c.file_line : Killed("MAIL1.DAT", 100);
    const std::string start = c.first_line + expected::kBanner +
                              "Analyzing Mail Files :\r\x1b[22C 2 \r\n" + file_line + "Finis\r\n";
    EXPECT_EQ(terminal.screen().substr(0, start.size()), start) << c.option;
    EXPECT_TRUE(terminal.screen().ends_with(c.last)) << c.option;
    EXPECT_EQ(terminal.NextReport(), "exit 0") << c.option;
  }
}

// A preview that stops shows its lines, its report, standard error's line
// and the block it would have logged, in that order, before the key wait.
TEST(Terminal, APreviewThatStopsShowsEveryLineBeforeTheKeyWait) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
  ASSERT_EQ(chmod(dir.At("MAIL2.DAT").c_str(), 0444), 0);
  OnTerminal terminal(dir, {TIDEWELL_BINARY, "-n"}, "dumb");
  ASSERT_TRUE(terminal.ReadUntil(kPrompt)) << terminal.screen();
  ASSERT_TRUE(terminal.WaitForEcho(false));
  const std::string& screen = terminal.screen();
  const size_t line = screen.find("Would delete MAIL1.DAT, 100 days old\r\n");
  const size_t report = screen.find("\r\nPath/File access error in module TIDEWELL at address ");
  const size_t told = screen.find("tidewell: MAIL2.DAT: ");
  const size_t block = screen.find("The log would get:\r\n");
  const size_t last = screen.find("Dry run: nothing was deleted and nothing was logged.\r\n");
  const size_t prompt = screen.find(kPrompt);
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_LT(line, report) << screen;
  EXPECT_LT(report, told) << screen;
  EXPECT_LT(told, block) << screen;
  EXPECT_LT(block, last) << screen;
  EXPECT_LT(last, prompt) << screen;
  terminal.Type("x");
  EXPECT_EQ(terminal.NextReport(), "exit 1");
}

}  // namespace
}  // namespace tidewell::testing
