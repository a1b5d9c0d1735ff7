// The holding place of the real binary: a removed mail file waits there
// until the next run, so that a program that reached it before its removal
// and opens it only after (smbd opens a name with O_PATH and reopens it
// through /proc/self/fd; a client waits on the lease) writes into a file
// that the next run puts back, never into one without a name; and whatever
// else is planted under the holding place's name stops the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

// A descriptor that reaches the file without opening it, as smbd's first
// open does: no lease sees it.
int PathDescriptor(const std::string& path) { return open(path.c_str(), O_PATH | O_CLOEXEC); }

// smbd's second open, through /proc/self/fd.
int Reopen(int path_fd, int flags) {
  return open(("/proc/self/fd/" + std::to_string(path_fd)).c_str(), flags | O_CLOEXEC);
}

// A mail file reached before its removal and opened after it: the run
// removes it as any other (the log says so), and the program that opens it
// then gets the held file, with its one name. The next run puts back what
// was written, never over a file made since under the same name, removes
// what nobody wrote, and leaves for a later run what is still open.
TEST(HoldingPlace, AFileReachedBeforeItsRemovalIsNeverWrittenWithoutAName) {
  enum class After {
    kNothing,
    kRead,
    kWritten,
    kTimeStampPutBack,
    kWrittenAndNameTaken,
    kStillOpen
  };
  static const struct {
    const char* what;
    After after;
    int status;  // of the next run
    bool back;   // MAIL1.DAT back under its name after the next run
    bool held;   // still in the holding place after the next run
    const char* err;
  } kCases[] = {
      {"never opened", After::kNothing, 0, false, false, ""},
      {"opened and read", After::kRead, 0, false, false, ""},
      {"opened and written", After::kWritten, 0, true, false,
       "tidewell: MAIL1.DAT: written after a run removed it, and put back under its name\n"},
      {"written, its time stamp put back", After::kTimeStampPutBack, 0, false, true,
       "tidewell: MAIL1.DAT: written after a run removed it, and put back under its name\n"},
      {"written, and a new MAIL1.DAT made since", After::kWrittenAndNameTaken, 1, true, true,
       nullptr},
      {"still open at the next run", After::kStillOpen, 0, false, true, ""},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.Write("MAIL1.DAT", "old mail\n");
    dir.SetTime("MAIL1.DAT", NoonDaysAgo(100));
    const int reached = PathDescriptor(dir.At("MAIL1.DAT"));
    ASSERT_GE(reached, 0) << c.what;

    const RunResult first = dir.Run();
    EXPECT_EQ(first.status, 0) << c.what << ": " << first.err;
    EXPECT_EQ(first.out, Screen(1)) << c.what;
    EXPECT_EQ(first.err, "") << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 1))
        << c.what;
    ASSERT_EQ(dir.Held().size(), 1u) << c.what;
    EXPECT_EQ(dir.Held()[0].rfind("MAIL1.DAT~", 0), 0u) << c.what << ": " << dir.Held()[0];

    int open_still = -1;
    if (c.after != After::kNothing) {
      const bool writes = c.after == After::kWritten || c.after == After::kTimeStampPutBack ||
                          c.after == After::kWrittenAndNameTaken;
      const int fd = Reopen(reached, writes ? O_WRONLY | O_APPEND : O_RDONLY);
      ASSERT_GE(fd, 0) << c.what;
      struct stat st {};
      ASSERT_EQ(fstat(fd, &st), 0) << c.what;
      // The file the program got has its name: nothing it writes is lost.
      EXPECT_EQ(st.st_nlink, 1u) << c.what;
      if (writes) {
        EXPECT_EQ(write(fd, "NEW MAIL\n", 9), 9) << c.what;
      }
      // As a DOS program that sets the file's date before it closes it.
      if (c.after == After::kTimeStampPutBack) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        EXPECT_EQ(futimens(fd, times), 0) << c.what;
      }
      if (c.after == After::kStillOpen) {
        open_still = fd;
      } else {
        close(fd);
      }
    }
    if (c.after == After::kWrittenAndNameTaken) dir.Write("MAIL1.DAT", "newer\n");
    close(reached);

    const std::vector<std::string> held_before = dir.Held();
    const RunResult next = dir.Run();
    EXPECT_EQ(next.status, c.status) << c.what << ": " << next.err;
    if (c.err != nullptr) {
      EXPECT_EQ(next.err, c.err) << c.what;
    } else {
      EXPECT_EQ(next.err,
                "tidewell: MAIL1.DAT: written after a run removed it, but a new file "
                "has its name; kept as .TideWell.Hold/" +
                    held_before[0] + "\n")
          << c.what;
    }
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), c.back) << c.what;
    if (c.after == After::kWritten) {
      // Written now, it is young, and stays.
      EXPECT_EQ(dir.Read("MAIL1.DAT"), "old mail\nNEW MAIL\n") << c.what;
      EXPECT_EQ(next.out, Screen(1)) << c.what;
    }
    if (c.after == After::kWrittenAndNameTaken) {
      EXPECT_EQ(dir.Read("MAIL1.DAT"), "newer\n") << c.what;
    }
    if (c.after == After::kTimeStampPutBack) {
      // Put back as written by its size, and old by its date again: it goes
      // again, held as it is now.
      ASSERT_EQ(dir.Held().size(), 1u) << c.what;
      EXPECT_NE(dir.Held(), held_before) << c.what;
      EXPECT_EQ(dir.Read(kHoldingPlace + "/" + dir.Held()[0]), "old mail\nNEW MAIL\n") << c.what;
    } else {
      EXPECT_EQ(dir.Held(), c.held ? held_before : std::vector<std::string>{}) << c.what;
    }

    if (open_still >= 0) {
      // Closed, it goes with the run after.
      close(open_still);
      const RunResult after = dir.Run();
      EXPECT_EQ(after.status, 0) << c.what << ": " << after.err;
      EXPECT_EQ(dir.Held(), std::vector<std::string>{}) << c.what;
    }
  }
}

// Whoever can write the mail directory chooses what stands under the
// holding place's name. Anything but a directory of the run's own that no
// other account may use stops the run before its listing, nothing
// removed, whatever is planted: a link (never followed), a file, a FIFO
// (never waited on), another account's directory, or the run's own open to
// others. A name in the holding place that no run made is left alone, and
// told.
TEST(HoldingPlace, WhatIsPlantedUnderItsNameStopsTheRun) {
  enum class Planted { kLink, kFile, kFifo, kOthersDirectory, kOpenDirectory };
  static const struct {
    const char* what;
    Planted planted;
    bool needs_root;
  } kCases[] = {
      {"a link to a directory elsewhere", Planted::kLink, false},
      {"a file", Planted::kFile, false},
      {"a FIFO", Planted::kFifo, false},
      {"another account's directory", Planted::kOthersDirectory, true},
      {"the run's own directory, open to others", Planted::kOpenDirectory, false},
  };
  for (const auto& c : kCases) {
    if (c.needs_root && geteuid() != 0) continue;
    ScratchDir dir;
    ScratchDir elsewhere;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const std::string place = dir.At(kHoldingPlace);
    switch (c.planted) {
      case Planted::kLink:
        ASSERT_EQ(symlink(elsewhere.path().c_str(), place.c_str()), 0);
        break;
      case Planted::kFile:
        dir.Write(kHoldingPlace, "planted\n");
        break;
      case Planted::kFifo:
        ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
        break;
      case Planted::kOthersDirectory:
        ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
        ASSERT_EQ(chown(place.c_str(), kNobody, kNobody), 0);
        break;
      case Planted::kOpenDirectory:
        ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
        ASSERT_EQ(chmod(place.c_str(), 0755), 0);
        break;
    }
    const RunResult run = dir.Run();
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err,
              "tidewell: .TideWell.Hold: is not the run's own directory (a link, a file, another "
              "account's, or open to other accounts); nothing removed (Path/File access error)\n")
        << c.what;
    EXPECT_EQ(run.out, expected::kBanner +
                           "\r\nPath/File access error in module TIDEWELL at address 2C20:0010\r\n")
        << c.what;
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_TRUE(elsewhere.Names().empty()) << c.what;
  }

  // The mail directory's owner's own holding place is the run's too: a
  // run as root after runs as the mail's owner goes on.
  if (geteuid() == 0) {
    ScratchDir owned;
    owned.WriteDatedDaysAgo("MAIL1.DAT", 100);
    ASSERT_EQ(mkdir(owned.At(kHoldingPlace).c_str(), 0700), 0);
    ASSERT_EQ(chown(owned.At(kHoldingPlace).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(owned.path().c_str(), kNobody, kNobody), 0);
    const RunResult run = owned.Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(owned.Held().size(), 1u);
    ASSERT_EQ(chown(owned.path().c_str(), 0, 0), 0);
  }

  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  ASSERT_EQ(mkdir(dir.At(kHoldingPlace).c_str(), 0700), 0);
  dir.Write(kHoldingPlace + "/notes.txt", "mine\n");
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "tidewell: .TideWell.Hold/notes.txt: no file a run moved aside; left alone\n");
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(dir.Read(kHoldingPlace + "/notes.txt"), "mine\n");
}

// A run killed at any moment of a removal leaves the file where it stands:
// not moved yet, or held. The next run finishes it, and no mail file is
// ever found both gone and unheld before that.
TEST(HoldingPlace, ARunKilledMidRemovalLeavesTheFileForTheNext) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;
    long nr;
    bool moved;  // whether the file is held when the run dies
  } kCases[] = {
      {"before the move aside", "renameat2", SYS_renameat2, false},
      {"after the move aside, at its log line", "write", SYS_write, true},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.Write("TideWell.Log");
    // Killed at the move itself, or at the log's third write (the header,
    // the retention, then the file's line); the failure injected with the
    // signal keeps the call from being made.
    const bool at_line = c.nr == SYS_write;
    ScratchDir::RunOptions options = UnderStrace(
        "/dev/null",
        {"-P", at_line ? "TideWell.Log" : "MAIL1.DAT", "-e", std::string("trace=") + c.call, "-e",
         std::string("inject=") + c.call + ":error=EIO:signal=KILL:when=" + (at_line ? "3" : "1")});
    const RunResult killed = dir.Run(options);
    EXPECT_EQ(killed.status, -1) << c.what << ": " << killed.err;
    EXPECT_EQ(dir.Read("TideWell.Log").find("Killed"), std::string::npos) << c.what;
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), !c.moved) << c.what;
    EXPECT_EQ(dir.Held().size(), c.moved ? 1u : 0u) << c.what;

    const RunResult next = dir.Run();
    EXPECT_EQ(next.status, 0) << c.what << ": " << next.err;
    EXPECT_EQ(next.err, "") << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    // The killed run's held file finished; the file still in place goes
    // now, held by this run in turn.
    EXPECT_EQ(dir.Held().size(), c.moved ? 0u : 1u) << c.what;
  }
}

}  // namespace
}  // namespace tidewell::testing
