// The real binary where a failure could pass for "nothing there": a
// directory that cannot be read, an entry that cannot be looked at, a
// re-check that fails, an interrupted unlink, a lost race for the log, a log
// with other names, a preview beside a real run. Faults that the file
// system cannot be made to give are injected into the system call itself
// with strace, where it is installed.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;
constexpr const char* kUncheckedLine = expected::kUncheckedLine;

TEST(SilenceMeansSuccess, FailuresInjectedIntoTheSystemCallsEndInAReport) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;
    const char* error;
    int when;
    const char* path;    // only calls on this file of the fixture, when set
    bool log_first;      // a log is there before the run
    const char* report;  // "" for a run that completes
    const char* err;
  } kCases[] = {
      {"the directory cannot be read", "getdents64", "EIO", 1, nullptr, true,
       "Path/File access error in module TIDEWELL at address 2A08:0046",
       "tidewell: .: cannot be read (Input/output error)\n"},
      {"the directory may not be read", "getdents64", "EACCES", 1, nullptr, true,
       "Path/File access error in module TIDEWELL at address 2A08:0046",
       "tidewell: .: cannot be read (Permission denied)\n"},
      {"a listed entry cannot be looked at", "newfstatat", "EACCES", 1, "MAIL1.DAT", true,
       "Path/File access error in module TIDEWELL at address 2A08:0092",
       "tidewell: MAIL1.DAT: cannot be looked at (Permission denied)\n"},
      // The look before the delete: through the descriptor opened for the
      // lease, or by name first where another account could plant a device.
      {"the re-check before the delete fails", "newfstatat", "EIO", 2, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Input/output error)\n"},
      {"the re-check before the delete is refused", "newfstatat", "EACCES", 2, "MAIL1.DAT", true,
       "Path/File access error in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Permission denied)\n"},
      {"the re-check meets a loop of links", "newfstatat", "ELOOP", 2, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Too many levels of symbolic "
       "links)\n"},
      // The DOS attributes kept beside the mode are read by the re-check
      // alone, of the files old enough to go, through the descriptor that
      // the re-check opened for the lease.
      {"the re-check cannot read the DOS attributes", "fgetxattr", "EIO", 1, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Input/output error)\n"},
      {"a young file's DOS attributes are never read", "fgetxattr", "EIO", 1, "MAIL2.DAT", true, "",
       ""},
      {"a file system without extended attributes: the mode alone", "fgetxattr", "EOPNOTSUPP", 1,
       "MAIL1.DAT", true, "", ""},
      {"a value too big to be DOS attributes: the mode alone", "fgetxattr", "ERANGE", 1,
       "MAIL1.DAT", true, "", ""},
      // The open for the lease, its look through the descriptor, and the
      // lease itself: refused with EAGAIN, another program has the file
      // open; where the system cannot tell, the delete goes on.
      {"the open for the lease fails", "openat", "EIO", 1, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Input/output error)\n"},
      // Where the run may not ask, the delete goes on, and the run says
      // once that it could not tell.
      {"a file the run may not read: the delete goes on", "openat", "EACCES", 1, "MAIL1.DAT", true,
       "", kUncheckedLine},
      {"a file another program holds a lease on is in use", "openat", "EAGAIN", 1, "MAIL1.DAT",
       true, "Permission denied in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: in use by another program, not removed (Permission denied)\n"},
      {"the look through the descriptor runs out of memory", "newfstatat", "ENOMEM", 2, "MAIL1.DAT",
       true, "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Cannot allocate memory)\n"},
      {"a file another program holds open is in use", "fcntl", "EAGAIN", 1, "MAIL1.DAT", true,
       "Permission denied in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: in use by another program, not removed (Permission denied)\n"},
      {"no leases on this file system: the delete goes on", "fcntl", "EINVAL", 1, "MAIL1.DAT", true,
       "", ""},
      {"no lease for a run that does not own the file: the delete goes on", "fcntl", "EACCES", 1,
       "MAIL1.DAT", true, "", kUncheckedLine},
      {"a lease that fails otherwise is a failure", "fcntl", "ENOMEM", 1, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL1.DAT: cannot be looked at, not removed (Cannot allocate memory)\n"},
      // The lease's second fcntl asks it after the move aside (F_GETLEASE).
      {"an interrupted last look at the lease is made again", "fcntl", "EINTR", 2, "MAIL1.DAT",
       true, "", ""},
      {"an interrupted lease is asked again", "fcntl", "EINTR", 1, "MAIL1.DAT", true, "", ""},
      {"a move aside interrupted by a signal is made again", "renameat2", "EINTR", 1, "MAIL1.DAT",
       true, "", ""},
      // The lease asked again after the move aside: a failure of the
      // question puts the file back, and is told as itself, never as a file
      // in use.
      {"the lease's last look fails", "fcntl", "EIO", 2, "MAIL1.DAT", true,
       "File not found in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: cannot be removed (Input/output error)\n"},
      {"the move aside is refused", "renameat2", "EACCES", 1, "MAIL1.DAT", true,
       "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: cannot be removed, access denied (Path/File access error)\n"},
      {"the holding place cannot be made", "mkdirat", "EACCES", 1, nullptr, true,
       "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: cannot be removed, access denied (Path/File access error)\n"},
      {"the holding place on a full disk", "mkdirat", "ENOSPC", 1, nullptr, true,
       "File not found in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL1.DAT: cannot be removed (No space left on device)\n"},
      // The system's words, as a directory that cannot be read gives them.
      {"a log that cannot be opened", "openat", "EIO", 1, "TideWell.Log", false,
       "Path/File access error in module TIDEWELL at address 2B10:0030",
       "tidewell: TideWell.Log: cannot be opened (Input/output error)\n"},
      {"a first run that loses the race for the log meets its lock", "flock", "EAGAIN", 1, nullptr,
       false, "Permission denied in module TIDEWELL at address 2B10:0030",
       "tidewell: TideWell.Log: in use by another run, which holds its lock (Permission "
       "denied)\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
    if (c.log_first) dir.Write("TideWell.Log");
    ScratchDir::RunOptions options =
        UnderStrace("/dev/null", {"-e", std::string("trace=") + c.call, "-e",
                                  std::string("inject=") + c.call + ":error=" + c.error +
                                      ":when=" + std::to_string(c.when)});
    if (c.path != nullptr) {
      // As the run names it, relative to its directory; and, for the calls
      // on its descriptor once it is moved aside, as the holding place
      // names it then (strace matches a descriptor by its absolute path).
      struct stat st {};
      const bool there = stat(dir.At(c.path).c_str(), &st) == 0;
      const std::string held =
          dir.At(".TideWell.Hold/") + c.path + "~" + std::to_string(st.st_mtim.tv_sec) + "." +
          std::string(9 - std::to_string(st.st_mtim.tv_nsec).size(), '0') +
          std::to_string(st.st_mtim.tv_nsec) + "~" + std::to_string(st.st_size);
      options.wrapper.insert(options.wrapper.begin() + 1, {"-P", c.path});
      if (there) options.wrapper.insert(options.wrapper.begin() + 1, {"-P", held});
    }
    const RunResult run = dir.Run(options);
    const std::string log = MaskClock(dir.Read("TideWell.Log"));
    if (*c.report == '\0') {
      // Done; what standard error tells of it ends the run with 1.
      EXPECT_EQ(run.status, *c.err == '\0' ? 0 : 1) << c.what;
      EXPECT_EQ(run.out, Screen(2)) << c.what;
      EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
      EXPECT_EQ(log, Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 2)) << c.what;
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      const std::string last = std::string(c.report) + "\r\n";
      ASSERT_GE(run.out.size(), last.size()) << c.what;
      EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << c.what;
      EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
      // Stopped after the log's open: its first two lines, and the line
      // that says why, as standard error's last line does.
      if (c.log_first) {
        const std::string told(c.err);
        const size_t line = told.rfind("tidewell: ");
        ASSERT_NE(line, std::string::npos) << c.what;
        const size_t words = line + std::string("tidewell: ").size();
        EXPECT_EQ(log, BlockStart("30 (default)") +
                           expected::StoppedLine(told.substr(words, told.size() - words - 1)))
            << c.what;
      }
    }
    EXPECT_EQ(WithoutStraceRemarks(run.err), c.err) << c.what;
  }
}

// A file gone whose deletion line the log did not take: standard error
// names it beside the log's failure, the one place left that can.
TEST(SilenceMeansSuccess, AFileRemovedWithoutItsLineIsNamed) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  // A full disk, and a log past the file-size limit.
  static const struct {
    const char* error;
    const char* words;  // the system's, on standard error
  } kCases[] = {{"ENOSPC", "No space left on device"}, {"EFBIG", "File too large"}};
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.Write("TideWell.Log");
    // The log's third write is the deletion line, after header and retention.
    const RunResult run = dir.Run(
        UnderStrace("/dev/null", {"-P", "TideWell.Log", "-e", "trace=write", "-e",
                                  std::string("inject=write:error=") + c.error + ":when=3"}));
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.error;
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), BlockStart("30 (default)")) << c.error;
    EXPECT_EQ(WithoutStraceRemarks(run.err),
              std::string("tidewell: MAIL1.DAT: removed, but its line could not be written to "
                          "the log\n") +
                  "tidewell: TideWell.Log: disk full, line not written (" + c.words + ")\n")
        << c.error;
  }
}

// The account that owns the mail may have taken its own read right away:
// the files are still there, and a run that lists none of them must say so.
TEST(SilenceMeansSuccess, ADirectoryThatMayBeSearchedButNotListed) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.Write("TideWell.Log");
  ScratchDir::RunOptions options;
  if (geteuid() == 0) {
    // Root reads every directory; the run is made as the account that
    // owns it.
    if (!OnPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir.At("TideWell.Log").c_str(), kNobody, kNobody), 0);
    options.wrapper = kAsNobody;
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0311), 0);
  const RunResult run = dir.Run(options);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner +
                         "Analyzing Mail Files :\r\n"
                         "Path/File access error in module TIDEWELL at address 2A08:0046\r\n");
  EXPECT_EQ(run.err, "tidewell: .: cannot be read (Permission denied)\n");
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(
      MaskClock(dir.Read("TideWell.Log")),
      BlockStart("30 (default)") + expected::StoppedLine(".: cannot be read (Permission denied)"));
}

// A hard link planted under the log's name would lead a root run's lines
// into a file anywhere on the same file system.
TEST(SilenceMeansSuccess, ALogWithOtherNamesIsRefused) {
  ScratchDir outside;
  const std::string target =
      "kept\r\n\x1A"
      "after the mark\r\n";
  outside.Write("secret", target);
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  ASSERT_EQ(link(outside.At("secret").c_str(), dir.At("TideWell.Log").c_str()), 0);
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            kBanner + "\r\nPath/File access error in module TIDEWELL at address 2B10:0030\r\n");
  EXPECT_EQ(run.err,
            "tidewell: TideWell.Log: has other names (hard links) (Path/File access error)\n");
  EXPECT_EQ(outside.Read("secret"), target);
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
}

}  // namespace
}  // namespace tidewell::testing
