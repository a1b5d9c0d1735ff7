// The real binary while other programs go on working beside it: a mail file
// written after the listing, a program that opens a file as the run removes
// it, a preview beside the nightly run, a log another program holds open,
// the log's name swapped for a hard link, and a signal mid-removal. strace
// holds the run at the moment that matters (delay_enter), and the test acts
// once /proc shows the run stopped in that very call.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;

// The tidewell that runs in `dir`, or 0.
pid_t RunningIn(const std::string& dir) {
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(process.path() / "comm");
    std::string command;
    if (!(comm >> command) || command != "tidewell") continue;
    const auto cwd = std::filesystem::read_symlink(process.path() / "cwd", error);
    if (!error && cwd == std::filesystem::path(dir)) return std::stoi(name);
  }
  return 0;
}

// What a call's argument names: the text at a pointer, or the file of a
// descriptor.
std::string TextAt(pid_t pid, unsigned long address) {
  std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  memory.seekg(static_cast<std::streamoff>(address));
  std::string text;
  for (char c; text.size() < 4096 && memory.get(c) && c != '\0';) text += c;
  return text;
}
std::string FileOf(pid_t pid, unsigned long fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd),
                                       error)
      .filename();
}

// Waits, up to 30 seconds for a loaded machine, until the run in `dir` is
// in call `nr` with `named(pid, args)` true; its pid, or 0.
pid_t WaitsInCall(const std::string& dir, long nr,
                  const std::function<bool(pid_t, const std::vector<unsigned long>&)>& named) {
  for (int i = 0; i < 6000; ++i) {
    if (const pid_t pid = RunningIn(dir)) {
      std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
      long number = -1;
      if (syscall >> number && number == nr) {
        std::vector<unsigned long> args;
        std::string arg;
        while (args.size() < 6 && syscall >> arg) args.push_back(std::stoul(arg, nullptr, 16));
        if (args.size() == 6 && named(pid, args)) return pid;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
bool PathArgument(pid_t pid, const std::vector<unsigned long>& args, int at,
                  const std::string& name) {
  return TextAt(pid, args[at]) == name;
}

// A run under strace that delays the entry of `call` (its `when`-th on the
// mail file) by `delay_us`, started in a thread of its own.
struct HeldRun {
  RunResult result;
  std::thread thread;
  void Start(const ScratchDir& dir, const std::string& call, int when, int delay_us,
             const std::vector<std::string>& arguments = {}) {
    ScratchDir::RunOptions options =
        UnderStrace("/dev/null", {"-P", "MAIL1.DAT", "-e", "trace=" + call, "-e",
                                  "inject=" + call + ":delay_enter=" + std::to_string(delay_us) +
                                      ":when=" + std::to_string(when)});
    options.arguments = arguments;
    thread = std::thread([this, &dir, options] { result = dir.Run(options); });
  }
  // The run's result, strace's own remarks taken off its standard error.
  RunResult& Finish() {
    thread.join();
    result.err = WithoutStraceRemarks(result.err);
    return result;
  }
};

// A mail file written between the listing and its delete is as old as it
// is then: written now it is young, and stays without a word; dated back
// to 40 days it still goes, and its line says 40 days. The run is held at
// the open of the claim, after the listing.
TEST(BesideOthers, AMailFileWrittenSinceTheListingIsJudgedAsItIsNow) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    int days_ago;  // the file's date once written
    bool goes;
  } kCases[] = {
      {"written now", 0, false},
      {"dated back to 40 days", 40, true},
      {"dated back to exactly the retention", 30, true},
      {"dated back to a day short of the retention", 29, false},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
    HeldRun run;
    run.Start(dir, "openat", 1, 1000000);
    const pid_t pid = WaitsInCall(dir.path(), SYS_openat, [](pid_t p, const auto& args) {
      return PathArgument(p, args, 1, "MAIL1.DAT");
    });
    EXPECT_NE(pid, 0) << c.what;
    {
      std::ofstream mail(dir.At("MAIL1.DAT"), std::ios::app);
      mail << "new mail\n";
    }
    if (c.days_ago > 0) dir.SetTime("MAIL1.DAT", NoonDaysAgo(c.days_ago));
    const RunResult& result = run.Finish();
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, Screen(2)) << c.what;
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), !c.goes) << c.what;
    EXPECT_FALSE(dir.Exists("MAIL2.DAT")) << c.what;
    const std::string killed = c.goes ? Killed("MAIL1.DAT", c.days_ago) : "";
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              Block("30 (default)", killed + Killed("MAIL2.DAT", 100), c.goes ? 2 : 1, 2))
        << c.what;
  }
}

// Another program opens the mail file while the run holds its lease: held
// at the run's read of the file's attributes, once the lease is granted,
// the opener waits, the lease asked after the move aside shows it
// breaking, and the file goes back under its name before the opener goes
// on: kept, told, and the opener gets the file with its name. Held at the
// move aside itself, the break comes while the file is held, and it is in
// use all the same.
TEST(BesideOthers, AnOpenThatMeetsTheRemovalIsNeverSilent) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;
    int when;
    long nr;
    bool kept;
    std::string out;
    std::string err;
  } kCases[] = {
      {"an open before the move aside", "fgetxattr", 1, SYS_fgetxattr, true,
       kBanner + "Analyzing Mail Files : 1 \r\n"
                 "\r\nPermission denied in module TIDEWELL at address 2C20:009E\r\n",
       "tidewell: MAIL1.DAT: in use by another program, not removed (Permission denied)\n"},
      {"an open during the move aside", "renameat2", 1, SYS_renameat2, true,
       kBanner + "Analyzing Mail Files : 1 \r\n"
                 "\r\nPermission denied in module TIDEWELL at address 2C20:009E\r\n",
       "tidewell: MAIL1.DAT: in use by another program, not removed (Permission denied)\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    HeldRun run;
    run.Start(dir, c.call, c.when, 1500000);
    const pid_t pid = WaitsInCall(dir.path(), c.nr, [&c](pid_t p, const auto& args) {
      return c.nr == SYS_renameat2 ? PathArgument(p, args, 1, "MAIL1.DAT")
                                   : FileOf(p, args[0]) == "MAIL1.DAT";
    });
    EXPECT_NE(pid, 0) << c.what;
    // The opener: opens, appends, and says whether the file it got has its
    // name.
    NamedOpener opener(dir.At("MAIL1.DAT"), true);
    const RunResult& result = run.Finish();
    EXPECT_EQ(opener.GotTheNamedFile(), c.kept) << c.what;
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), c.kept) << c.what;
    if (!c.kept) {
      EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
                Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 1))
          << c.what;
    }
  }
}

// A preview held in its look at a mail file while the nightly run starts:
// the run waits for the look to end and does what it would do alone; the
// preview, once it goes on, previews or says that a run is in progress.
// One row per moment of the preview's look.
TEST(BesideOthers, APreviewNeverChangesTheNightlyRun) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;
    int when;
    long nr;
  } kCases[] = {
      {"held in the preview's open", "openat", 1, SYS_openat},
      {"held in the preview's lease", "fcntl", 1, SYS_fcntl},
      {"held in the preview's look at its attributes", "fgetxattr", 1, SYS_fgetxattr},
  };
  // The run that holds the directory is named, as the system tells it.
  const std::string in_progress =
      "tidewell: MAIL2.DAT: not previewed, a run is removing mail files "
      "here now (process ";
  const std::string in_progress_end = " of uid " + std::to_string(getuid()) + " holds it)\n";
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
    dir.Write("TideWell.Log");
    HeldRun preview;
    preview.Start(dir, c.call, c.when, 1000000, {"-n"});
    const pid_t pid = WaitsInCall(dir.path(), c.nr, [&c](pid_t p, const auto& args) {
      return c.nr == SYS_openat ? PathArgument(p, args, 1, "MAIL1.DAT")
                                : FileOf(p, args[0]) == "MAIL1.DAT";
    });
    EXPECT_NE(pid, 0) << c.what;
    const RunResult real = dir.Run();
    const RunResult& shown = preview.Finish();
    EXPECT_EQ(real.status, 0) << c.what << ": " << real.err;
    EXPECT_EQ(real.out, Screen(2)) << c.what;
    EXPECT_EQ(real.err, "") << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_FALSE(dir.Exists("MAIL2.DAT")) << c.what;
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              Block("30 (default)", Killed("MAIL1.DAT", 100) + Killed("MAIL2.DAT", 100), 2, 2))
        << c.what;
    // The preview: MAIL1.DAT shown; then, as the two meet, MAIL2.DAT shown
    // (the preview looked before the run took the directory), gone, or the
    // run in progress told without a preview of it.
    EXPECT_NE(shown.out.find("Would delete MAIL1.DAT, 100 days old\r\n"), std::string::npos)
        << c.what << ": " << shown.out;
    const bool previewed =
        shown.out.find("Would delete MAIL2.DAT, 100 days old\r\n") != std::string::npos;
    const bool gone = shown.out.find("MAIL2.DAT is no longer there\r\n") != std::string::npos;
    if (shown.status == 1) {
      EXPECT_EQ(shown.err.rfind(in_progress, 0), 0u) << c.what << ": " << shown.err;
      EXPECT_TRUE(shown.err.ends_with(in_progress_end)) << c.what << ": " << shown.err;
      EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 1) << c.what;
      EXPECT_FALSE(previewed) << c.what;
    } else {
      EXPECT_EQ(shown.status, 0) << c.what << ": " << shown.err;
      EXPECT_TRUE(previewed != gone) << c.what << ": " << shown.out;
    }
  }
}

// Another account's flock(1) on the run's directory, held until the test
// ends it; started once the lock is held.
class DirectoryLocker {
 public:
  DirectoryLocker(const std::string& dir, bool exclusive) {
    pid_ = fork();
    if (pid_ == 0) {
      // A group of its own, so that its sleep goes with it.
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "flock",
             exclusive ? "-x" : "-s", dir.c_str(), "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Held once the test's own lock of the other kind is refused.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 3000 && !held_; ++i) {
      if (flock(fd, (exclusive ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        held_ = true;
      } else {
        flock(fd, LOCK_UN);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    close(fd);
  }
  ~DirectoryLocker() {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  DirectoryLocker(const DirectoryLocker&) = delete;
  DirectoryLocker& operator=(const DirectoryLocker&) = delete;

  bool held() const { return held_; }
  // How the run names it: its command too where the run is not confined,
  // which hides every other process's from it.
  std::string Named(const std::string& err) const {
    const std::string command = err.find(" (flock) ") != std::string::npos ? " (flock)" : "";
    return "process " + std::to_string(pid_) + command + " of uid " + std::to_string(kNobody) +
           " holds it";
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// Whoever can read the mail directory can lock it. A run waits a few
// seconds for a preview's look, never longer: past that it stops before
// its first removal, naming who holds the lock; a preview that meets
// another program's lock says so, not that a run is at work. The capped
// run holds the directory before it counts, so that the lock cannot make
// it count short and then delete past what it counted.
TEST(BesideOthers, NobodyElseHoldsTheRunLongerThanMoments) {
  if (geteuid() != 0 || !OnPath("setpriv") || !OnPath("flock")) {
    GTEST_SKIP() << "needs root, setpriv and flock";
  }
  static const struct {
    const char* what;
    bool exclusive;
    std::vector<std::string> arguments;
    int status;
    const char* cause;  // what stderr says of MAIL1.DAT, or nothing
  } kCases[] = {
      {"a shared lock, a real run",
       false,
       {},
       1,
       "not removed, another program holds the directory locked"},
      {"an exclusive lock, a real run",
       true,
       {},
       1,
       "not removed, another program holds the directory locked"},
      {"an exclusive lock, a real run with -k",
       true,
       {"-k"},
       1,
       "not removed, another program holds the directory locked"},
      {"an exclusive lock, a capped run",
       true,
       {"--max-delete=2"},
       1,
       "not removed, another program holds the directory locked"},
      {"an exclusive lock, a preview",
       true,
       {"-n"},
       1,
       "not previewed, another program holds the directory locked"},
      {"an exclusive lock, a preview with -k",
       true,
       {"-n", "-k"},
       1,
       "not previewed, another program holds the directory locked"},
      {"a shared lock, a preview", false, {"-n"}, 0, nullptr},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) {
      dir.WriteDatedDaysAgo(name, 100);
    }
    const DirectoryLocker locker(dir.path(), c.exclusive);
    ASSERT_TRUE(locker.held()) << c.what;
    const RunResult result = dir.Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, c.cause == nullptr ? std::string()
                                             : "tidewell: MAIL1.DAT: " + std::string(c.cause) +
                                                   " (" + locker.Named(result.err) + ")\n")
        << c.what;
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) {
      EXPECT_TRUE(dir.Exists(name)) << c.what << ": " << name;
    }
    EXPECT_EQ(dir.Read("TideWell.Log").find("Killed"), std::string::npos) << c.what;
  }
}

// A preview with -k that meets a run at work stops once, as without -k:
// every file after would meet the same run. The run is held at the move
// aside of its first file, its directory held.
TEST(BesideOthers, APreviewWithKeepGoingBesideARunStopsOnce) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT"}) {
    dir.WriteDatedDaysAgo(name, 100);
  }
  HeldRun real;
  real.Start(dir, "renameat2", 1, 1500000);
  const pid_t pid = WaitsInCall(dir.path(), SYS_renameat2, [](pid_t p, const auto& args) {
    return PathArgument(p, args, 1, "MAIL1.DAT");
  });
  ASSERT_NE(pid, 0);
  const RunResult preview = dir.Run({"-n", "-k"});
  const RunResult& done = real.Finish();
  EXPECT_EQ(preview.status, 1) << preview.err;
  const std::string said =
      "tidewell: MAIL1.DAT: not previewed, a run is removing mail files here "
      "now (process " +
      std::to_string(pid);
  EXPECT_EQ(preview.err.rfind(said, 0), 0u) << preview.err;
  EXPECT_EQ(std::count(preview.err.begin(), preview.err.end(), '\n'), 1) << preview.err;
  EXPECT_EQ(preview.out.find("Would delete"), std::string::npos) << preview.out;
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TideWell.Log"});
}

// A capped run looks again, before its delete, at a file it counted as one
// that could not go (in use at the count, closed since): that look is the
// run's own, under the exclusive hold it already has, and never lets it
// go. A preview that starts after it still finds the run at work.
TEST(BesideOthers, ACappedRunsOwnSecondLookKeepsPreviewsOut) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) dir.WriteDatedDaysAgo(name, 100);
  int in_use = open(dir.At("MAIL2.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in_use, 0);
  RunResult real;
  ScratchDir::RunOptions options =
      UnderStrace("/dev/null", {"-P", "MAIL1.DAT", "-P", "MAIL3.DAT", "-e", "trace=renameat2", "-e",
                                "inject=renameat2:delay_enter=1500000"});
  options.arguments = {"-k", "--max-delete=2"};
  std::thread thread([&] { real = dir.Run(options); });
  // At the first removal the count is made: MAIL2 was in use for it.
  pid_t pid = WaitsInCall(dir.path(), SYS_renameat2, [](pid_t p, const auto& args) {
    return PathArgument(p, args, 1, "MAIL1.DAT");
  });
  EXPECT_NE(pid, 0);
  close(in_use);
  // At the last, MAIL2 has been looked at again and left.
  pid = WaitsInCall(dir.path(), SYS_renameat2, [](pid_t p, const auto& args) {
    return PathArgument(p, args, 1, "MAIL3.DAT");
  });
  EXPECT_NE(pid, 0);
  const RunResult preview = dir.Run({"-n"});
  thread.join();
  EXPECT_EQ(preview.status, 1) << preview.err << preview.out;
  EXPECT_NE(preview.err.find("not previewed, a run is removing mail files here now"),
            std::string::npos)
      << preview.err;
  EXPECT_EQ(real.status, 1) << real.err;
  EXPECT_NE(real.err.find("MAIL2.DAT: not removed, it could not go when the run counted"),
            std::string::npos)
      << real.err;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}));
}

// A log that another program holds open for writing when the run starts (a
// Samba client, an editor) stops the run before it writes or deletes
// anything, as the Windows build stops; a reader never does.
TEST(BesideOthers, ALogHeldOpenForWritingStopsTheRun) {
  static const struct {
    const char* what;
    int flags;
    bool lease;  // a read lease held on it: its holder is named
    int status;
  } kCases[] = {
      {"held for writing", O_WRONLY | O_APPEND, false, 1},
      {"held for reading and writing", O_RDWR, false, 1},
      {"held for reading", O_RDONLY, false, 0},
      {"held for reading under a lease", O_RDONLY, true, 1},
  };
  // The run's open breaks the lease: its signal must not end the test.
  const auto before = std::signal(SIGIO, SIG_IGN);
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.Write("TideWell.Log", "old\r\n");
    const int held = open(dir.At("TideWell.Log").c_str(), c.flags);
    ASSERT_GE(held, 0) << c.what;
    if (c.lease) {
      ASSERT_EQ(fcntl(held, F_SETLEASE, F_RDLCK), 0) << c.what;
    }
    const RunResult run = dir.Run();
    close(held);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.out, Screen(1)) << c.what;
      EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
      continue;
    }
    EXPECT_EQ(run.out,
              kBanner + "\r\nPermission denied in module TIDEWELL at address 2B10:0030\r\n")
        << c.what;
    // Told as what it is, never as another run; a lease's holder named (its
    // command too where the run is not confined).
    const std::string cause = "tidewell: TideWell.Log: in use by another program (";
    if (c.lease) {
      EXPECT_EQ(run.err.rfind(cause + "process " + std::to_string(getpid()), 0), 0u)
          << c.what << ": " << run.err;
      EXPECT_TRUE(
          run.err.ends_with(" of uid " + std::to_string(geteuid()) + " holds a lease on it)\n"))
          << c.what << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, cause + "another program has it open for writing)\n") << c.what;
    }
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_EQ(dir.Read("TideWell.Log"), "old\r\n") << c.what;
  }
  std::signal(SIGIO, before);
}

// Another account (nobody) puts a file of its own under the log's name and
// takes it away again, in a loop, by a hard link (linked in, its own name
// removed, linked back, the log's name removed) or by moving it in and out.
// strace holds every write to that file a moment, so that the swap lands
// between the open and the write again and again: whatever the moment, the
// run never leaves a byte in it. Another account's file is refused at the
// open, and a log of the run's that the file replaced meanwhile is taken
// back off at the look after the write.
struct Swapper {
  pid_t pid = -1;
  Swapper(const std::string& log, const std::string& theirs, bool moves) {
    pid = fork();
    if (pid != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(1);
    }
    const std::string linked = log + ".new";
    // Under the log's name for a moment, as long as the run's open and its
    // looks take, and gone well within the moment a write is held.
    constexpr useconds_t kMoment = 1500;
    for (;;) {
      if (moves) {
        (void)rename(theirs.c_str(), log.c_str());
        usleep(kMoment);
        (void)rename(log.c_str(), theirs.c_str());
      } else {
        if (link(theirs.c_str(), linked.c_str()) != 0) continue;
        (void)rename(linked.c_str(), log.c_str());
        (void)unlink(theirs.c_str());
        usleep(kMoment);
        if (link(log.c_str(), theirs.c_str()) == 0) (void)unlink(log.c_str());
      }
      usleep(kMoment);
    }
  }
  ~Swapper() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
};

TEST(BesideOthers, ALogNameSwappedForAHardLinkIsNeverWritten) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr int kRuns = 500;
  for (const bool moves : {false, true}) {
    const std::string what = moves ? "moved in and out" : "linked in and out";
    ScratchDir dir;
    ScratchDir outside;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(outside.path().c_str(), 0777), 0);
    outside.Write("theirs", "theirs\n");
    const std::string theirs = outside.At("theirs");
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    // The file itself, whatever name it has at the moment.
    const int held = open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << what;
    const Swapper swapper(dir.At("TideWell.Log"), theirs, moves);
    // Each write to the file, under either name, held twice the moment.
    ScratchDir::RunOptions options =
        UnderStrace("/dev/null", {"-P", dir.At("TideWell.Log"), "-P", theirs, "-e", "trace=write",
                                  "-e", "inject=write:delay_enter=3000"});
    int refused = 0;
    for (int i = 0; i < kRuns; ++i) {
      const RunResult run = dir.Run(options);
      char bytes[64] = {};
      const ssize_t got = pread(held, bytes, sizeof bytes, 0);
      ASSERT_EQ(std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0), "theirs\n")
          << what << ", run " << i << ": " << run.err;
      EXPECT_TRUE(run.status == 0 || run.status == 1) << what << ": " << run.status;
      if (run.status == 1) ++refused;
      // Every word on standard error is of the log.
      std::istringstream lines(WithoutStraceRemarks(run.err));
      for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("tidewell: TideWell.Log: ", 0), 0u) << what << ": " << line;
      }
    }
    close(held);
    ::testing::Test::RecordProperty(
        what, std::to_string(refused) + " of " + std::to_string(kRuns) + " refused");
  }
}

// The run's own log moved out of its directory, linked elsewhere with its
// name removed, or replaced under its name, while the run's first write to
// it is held: the line is taken back off it, and the run stops with the
// refusal a link gets. The file keeps what it held before the run.
TEST(BesideOthers, ALogMovedAwayOnceOpenIsNeverWritten) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    std::function<void(const std::string& log, const std::string& away)> act;
  } kCases[] = {
      {"moved out",
       [](const std::string& log, const std::string& away) {
         ASSERT_EQ(rename(log.c_str(), away.c_str()), 0);
       }},
      {"linked elsewhere, its name removed",
       [](const std::string& log, const std::string& away) {
         ASSERT_EQ(link(log.c_str(), away.c_str()), 0);
         ASSERT_EQ(unlink(log.c_str()), 0);
       }},
      {"another file put under its name",
       [](const std::string& log, const std::string& away) {
         ASSERT_EQ(link(log.c_str(), away.c_str()), 0);
         std::ofstream(log + ".new") << "another\n";
         ASSERT_EQ(rename((log + ".new").c_str(), log.c_str()), 0);
       }},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ScratchDir outside;
    dir.Write("TideWell.Log", "old\r\n");
    const std::string log = dir.At("TideWell.Log");
    ScratchDir::RunOptions options = UnderStrace(
        "/dev/null",
        {"-P", log, "-e", "trace=write", "-e", "inject=write:delay_enter=1000000:when=1"});
    RunResult result;
    std::thread run([&] { result = dir.Run(options); });
    const pid_t pid = WaitsInCall(dir.path(), SYS_write, [](pid_t p, const auto& args) {
      return FileOf(p, args[0]) == "TideWell.Log";
    });
    EXPECT_NE(pid, 0) << c.what;
    c.act(log, outside.At("away"));
    run.join();
    const std::string err = WithoutStraceRemarks(result.err);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.out,
              kBanner + "\r\nPath/File access error in module TIDEWELL at address 2B10:0150\r\n")
        << c.what;
    EXPECT_EQ(err,
              "tidewell: TideWell.Log: is no longer the log under this name (moved or replaced), "
              "line taken back (Path/File access error)\n")
        << c.what;
    EXPECT_EQ(outside.Read("away"), "old\r\n") << c.what;
  }
}

// A log of another account than the run's or the directory's owner's is
// refused, and standard error names its owner and what to do: a log of
// nobody's under a run as root, and the log that a first run as root left,
// under a run as the mail's owner, which the system itself refuses. The
// directory's owner's log and the run's own are appended to.
TEST(BesideOthers, ALogOfAnotherAccountIsRefusedWithItsOwnersWords) {
  if (geteuid() != 0 || !OnPath("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  const struct passwd* account = getpwuid(kNobody);
  const std::string nobody =
      "uid " + std::to_string(kNobody) +
      (account != nullptr ? " (" + std::string(account->pw_name) + ")" : std::string());
  const std::string fix = "; chown the log to the mail's owner or run as its owner";
  static const struct {
    const char* what;
    bool directory_of_nobody;
    uid_t log_owner;
    bool run_as_nobody;
    const char* words;  // after the owner; nullptr: the run appends
  } kCases[] = {
      {"nobody's log, a run as root", false, kNobody, false,
       ", neither this run's account nor the directory's owner"},
      {"root's log, a run as the mail's owner", true, 0, true,
       ", neither this run's account nor the directory's owner"},
      {"the mail owner's log, a run as root", true, kNobody, false, nullptr},
      {"root's log in the mail owner's directory, a run as root", true, 0, false, nullptr},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.Write("TideWell.Log", "old\r\n");
    if (c.directory_of_nobody) {
      ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0) << c.what;
    }
    ASSERT_EQ(chown(dir.At("TideWell.Log").c_str(), c.log_owner, c.log_owner), 0) << c.what;
    ScratchDir::RunOptions options;
    if (c.run_as_nobody) options.wrapper = kAsNobody;
    const RunResult run = dir.Run(options);
    if (c.words == nullptr) {
      EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
      EXPECT_EQ(run.out, Screen(0)) << c.what;
      EXPECT_EQ(run.err, "") << c.what;
      EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), "old\r\n" + Block("30 (default)", "", 0, 0))
          << c.what;
      continue;
    }
    const std::string owner = c.log_owner == 0 ? std::string("uid 0 (root)") : nobody;
    EXPECT_EQ(run.status, 1) << c.what;
    const std::string message = c.run_as_nobody ? "Permission denied" : "Path/File access error";
    EXPECT_EQ(run.out,
              kBanner + "\r\nPath/File access error in module TIDEWELL at address 2B10:0030\r\n")
        << c.what;
    EXPECT_EQ(run.err,
              "tidewell: TideWell.Log: owned by " + owner + c.words + fix + " (" + message + ")\n")
        << c.what;
    EXPECT_EQ(dir.Read("TideWell.Log"), "old\r\n") << c.what;
  }
}

// A signal that would end the run, delivered while the removal of a mail
// file is under way, waits until the file's line is in the log, then ends
// the run as it would have. SIGPIPE is ignored by the run.
TEST(BesideOthers, ASignalNeverSeparatesARemovalFromItsLine) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
    const std::string what = std::string("signal ") + strsignal(signal_number);
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
    HeldRun run;
    run.Start(dir, "renameat2", 1, 500000);
    const pid_t pid = WaitsInCall(dir.path(), SYS_renameat2, [](pid_t p, const auto& args) {
      return PathArgument(p, args, 1, "MAIL1.DAT");
    });
    ASSERT_NE(pid, 0) << what;
    kill(pid, signal_number);
    const RunResult& result = run.Finish();
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << what;
    const std::string log = MaskClock(dir.Read("TideWell.Log"));
    if (signal_number == SIGPIPE) {
      EXPECT_EQ(result.status, 0) << what;
      EXPECT_EQ(log,
                Block("30 (default)", Killed("MAIL1.DAT", 100) + Killed("MAIL2.DAT", 100), 2, 2))
          << what;
      continue;
    }
    EXPECT_EQ(result.status, -1) << what;  // ended by the signal
    EXPECT_TRUE(dir.Exists("MAIL2.DAT")) << what;
    EXPECT_EQ(log, BlockStart("30 (default)") + Killed("MAIL1.DAT", 100)) << what;
  }
}

// With -v off a terminal, the screen's copies of the lines wait in memory;
// a signal that would end the run ends it only once they are out, and
// never between a removal and its line: delivered during the move aside
// of the second file it acts after that file's line, both lines on the
// screen; delivered at the second file's open, before its removal, it acts
// before the removal, the first file's line on the screen. SIGPIPE is
// ignored by the run.
TEST(BesideOthers, ASignalWithVerboseLinesWaitingActsOnceTheyAreOut) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;  // held on MAIL1.DAT, the second file of the pass
    long nr;
    bool second_removed;
  } kCases[] = {
      {"during the move aside", "renameat2", SYS_renameat2, true},
      {"at the open before the removal", "openat", SYS_openat, false},
  };
  for (const auto& c : kCases) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
      const std::string what = std::string(c.what) + ", signal " + strsignal(signal_number);
      ScratchDir dir;
      for (const char* name : {"MAIL0.DAT", "MAIL1.DAT", "MAIL2.DAT"}) {
        dir.WriteDatedDaysAgo(name, 100);
      }
      HeldRun run;
      run.Start(dir, c.call, 1, 500000, {"-v"});
      const pid_t pid = WaitsInCall(dir.path(), c.nr, [&c](pid_t p, const auto& args) {
        return PathArgument(p, args, 1, "MAIL1.DAT");
      });
      ASSERT_NE(pid, 0) << what;
      kill(pid, signal_number);
      const RunResult& result = run.Finish();
      const std::string log = MaskClock(dir.Read("TideWell.Log"));
      const std::string lines = Killed("MAIL0.DAT", 100) + Killed("MAIL1.DAT", 100);
      if (signal_number == SIGPIPE) {
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(log, Block("30 (default)", lines + Killed("MAIL2.DAT", 100), 3, 3)) << what;
        continue;
      }
      const std::string shown = c.second_removed ? lines : Killed("MAIL0.DAT", 100);
      EXPECT_EQ(result.status, -1) << what;  // ended by the signal
      EXPECT_EQ(dir.Exists("MAIL1.DAT"), !c.second_removed) << what;
      EXPECT_TRUE(dir.Exists("MAIL2.DAT")) << what;
      EXPECT_EQ(log, BlockStart("30 (default)") + shown) << what;
      EXPECT_EQ(result.out, kBanner + "Analyzing Mail Files : 3 \r\n" + shown) << what;
    }
  }
}

}  // namespace
}  // namespace tidewell::testing
