// The real binary under failures that come from outside: a directory that
// is gone, a file deleted by someone else mid-run, a run killed mid-pass.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "expected_log.h"
#include "expected_texts.h"

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;

// Reads the run's output up to and including the found-count line, which
// the run prints after the listing and before the first deletion.
std::string ReadThroughCount(int out) {
  std::string seen;
  char c = 0;
  while (read(out, &c, 1) == 1) {
    seen += c;
    if (seen.find("Analyzing Mail Files :") != std::string::npos && seen.size() >= 2 &&
        seen.compare(seen.size() - 2, 2, "\r\n") == 0) {
      break;
    }
  }
  return seen;
}

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  if (start != log.size()) lines.push_back(log.substr(start));  // a partial line
  return lines;
}

TEST(Faults, ARunInADirectoryThatIsGone) {
  ScratchDir dir;
  const RunResult run = dir.Run({}, /*remove_first=*/true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "\r\nPath not found in module TIDEWELL at address 2B10:0030\r\n");
}

// True once the pipe is full and the process sleeps in a write to it, within
// 30 seconds, for a loaded machine. /proc says "running" for a process that
// is runnable, preempted or not: that is not yet the wait. Only where /proc
// does not show the system call at all is a pipe that stays full for a
// while taken as the sign.
bool WaitsInWrite(pid_t pid, int pipe_out) {
  int full_for = 0;
  for (int i = 0; i < 6000; ++i) {
    int queued = 0;
    if (ioctl(pipe_out, FIONREAD, &queued) == 0 && queued == 4096) {
      std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
      std::string first;
      if (syscall >> first) {
        if (first == std::to_string(SYS_write)) return true;
      } else if (++full_for >= 60) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(Faults, AMailFileDeletedBySomeoneElseMidRun) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
  // Room for the banner and the progress label only: the run lists, then
  // waits to print the count, before it deletes anything.
  const std::string before_count = kBanner + "Analyzing Mail Files :";
  ScratchDir::Started run = dir.Start({}, before_count.size());
  ASSERT_TRUE(WaitsInWrite(run.pid, run.out));
  ASSERT_TRUE(dir.Exists("MAIL1.DAT"));
  ASSERT_EQ(unlink(dir.At("MAIL2.DAT").c_str()), 0);
  const RunResult result = Finish(run);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, before_count +
                            " 2 \r\n"
                            "\r\nFile not found in module TIDEWELL at address 2C20:0058\r\n");
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            BlockStart("30 (default)") + Killed("MAIL1.DAT", 100) +
                expected::StoppedLine("MAIL2.DAT: no longer there, not removed (File not found)"));
}

// A preview beside a real run that deletes: the file it listed is gone when
// it comes to it, and it says so and goes on.
TEST(Faults, ADryRunGoesOnPastAFileTakenMeanwhile) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL3.DAT", 100);
  const std::string first_line =
      "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n";
  // Room up to the count: the preview lists, then waits to print it.
  const std::string before_count = first_line + kBanner + "Analyzing Mail Files :";
  ScratchDir::Started run = dir.Start({"-n"}, before_count.size());
  ASSERT_TRUE(WaitsInWrite(run.pid, run.out));
  ASSERT_EQ(unlink(dir.At("MAIL2.DAT").c_str()), 0);
  const RunResult result = Finish(run);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, before_count.size()), before_count);
  const std::string rest = result.out.substr(before_count.size());
  EXPECT_NE(rest.find(" 3 \r\nWould delete MAIL1.DAT, 100 days old\r\n"
                      "MAIL2.DAT is no longer there\r\n"
                      "Would delete MAIL3.DAT, 100 days old\r\nFinis\r\n"),
            std::string::npos)
      << rest;
  EXPECT_NE(rest.find(expected::PreviewLines(expected::TotalLine(2, 3))), std::string::npos)
      << rest;
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  EXPECT_TRUE(dir.Exists("MAIL3.DAT"));
  EXPECT_FALSE(dir.Exists("TideWell.Log"));
}

// However the run is stopped, every file it deleted has its line, but for
// at most the one it was deleting at that instant.
TEST(Faults, ARunKilledMidPassLosesNoDeletionLine) {
  constexpr int kFiles = 20000;
  bool stopped_mid_pass = false;
  for (int delay_ms : {40, 20, 10, 5, 2, 1, 0}) {
    ScratchDir dir;
    std::set<std::string> mail;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "MAIL" + std::to_string(i) + ".DAT";
      dir.Write(name);
      mail.insert(name);
    }
    // All old: set the time once per file by the run's own rule.
    for (const std::string& name : mail) dir.SetTime(name, NoonDaysAgo(100));

    ScratchDir::Started run = dir.Start();
    ReadThroughCount(run.out);
    // The delay counts from the first deletion line, not from the count:
    // on a loaded machine the run may not have deleted anything by then.
    const std::string log_path = dir.At("TideWell.Log");
    const auto log_size = [&log_path] {
      struct stat st {};
      return stat(log_path.c_str(), &st) == 0 ? st.st_size : off_t{0};
    };
    const off_t opened = log_size();
    for (int i = 0; i < 30000 && log_size() == opened; ++i) usleep(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(run.pid, SIGKILL);
    const RunResult result = Finish(run);
    EXPECT_EQ(result.status, -1);

    std::set<std::string> gone = mail;
    for (const std::string& name : dir.Names()) gone.erase(name);
    const std::string log = dir.Read("TideWell.Log");
    const std::vector<std::string> lines = Lines(log);
    std::set<std::string> logged;
    for (size_t i = 2; i < lines.size(); ++i) {
      const std::string& lead = expected::kKilledLabel;
      if (lines[i].rfind(lead, 0) != 0) break;
      const std::string name =
          lines[i].substr(lead.size(), lines[i].find(' ', lead.size()) - lead.size());
      EXPECT_EQ(gone.count(name), 1u) << "logged but still there: " << name;
      logged.insert(name);
    }
    size_t unlogged = 0;
    for (const std::string& name : gone) unlogged += logged.count(name) == 0 ? 1 : 0;
    EXPECT_LE(unlogged, 1u) << "deleted without a line";
    // Each line is written whole.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

    if (!gone.empty() && gone.size() < mail.size()) {
      stopped_mid_pass = true;
      break;
    }
  }
  EXPECT_TRUE(stopped_mid_pass) << "no kill landed inside the pruning pass";
}

// A signal can interrupt a call on NFS or FUSE before it did anything: the
// call is made again, and the run ends as it would have. Each program call
// of one kind after the run's start is interrupted once (strace injects
// EINTR into every other one), from its first after the run's directory is
// opened, the first call that is the program's own and not the loader's.
TEST(Faults, EveryInterruptedCallIsMadeAgain) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const char* const kCalls[] = {"newfstatat", "openat",   "fcntl", "getdents64", "fgetxattr",
                                       "lgetxattr",  "unlinkat", "flock", "renameat2",  "mkdirat"};
  for (const char* call : kCalls) {
    ScratchDir dir;
    ScratchDir elsewhere;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL9.DAT", 2);
    elsewhere.Write("target", "kept");
    // A link is looked at by name (lgetxattr), a file through its descriptor.
    ASSERT_EQ(symlink(elsewhere.At("target").c_str(), dir.At("MAIL3.DAT").c_str()), 0);
    ASSERT_EQ(
        lutimes(dir.At("MAIL3.DAT").c_str(),
                std::array<timeval, 2>{timeval{NoonDaysAgo(100), 0}, timeval{NoonDaysAgo(100), 0}}
                    .data()),
        0);

    // Where the program's own calls of this kind begin, from a trace of a
    // dry run (which calls what a run calls, but for the unlink).
    const std::string trace = elsewhere.At("trace");
    ScratchDir::RunOptions traced = UnderStrace(trace, {"-e", std::string("trace=openat,") + call});
    traced.arguments = {"-n"};
    ASSERT_EQ(dir.Run(traced).status, 0) << call;
    const int before = CallsBeforeTheRunsStart(ReadWholeFile(trace), call);
    ASSERT_GE(before, 0) << call << ": the run's start is not in the trace";
    const int first = before + 1;

    const RunResult run = dir.Run(
        UnderStrace("/dev/null", {"-e", std::string("inject=") + call +
                                            ":error=EINTR:when=" + std::to_string(first) + "+2"}));
    EXPECT_EQ(run.status, 0) << call << ": " << run.err;
    EXPECT_EQ(run.out, Screen(4)) << call;
    EXPECT_EQ(run.err, "") << call;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL9.DAT", "TideWell.Log"})) << call;
    EXPECT_EQ(elsewhere.Read("target"), "kept") << call;
    const std::string log = MaskClock(dir.Read("TideWell.Log"));
    EXPECT_EQ(
        log,
        Block("30 (default)",
              Killed("MAIL1.DAT", 100) + Killed("MAIL2.DAT", 100) + Killed("MAIL3.DAT", 100), 3, 4))
        << call;
  }
}

}  // namespace
}  // namespace tidewell::testing
