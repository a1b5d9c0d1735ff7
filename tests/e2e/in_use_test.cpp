// The real binary beside a program that holds a mail file open: the file is
// refused as DOS refuses it, a sharing violation, and goes once it is
// closed. The holder is this test process, a plain local reader or writer,
// or a Samba client that opened the file through a real share, as a Brix
// node on another machine does (smbclient's open, read and write access:
// smbd holds a descriptor of the file for it, which is what the lease sees,
// whatever share mode the client asked for).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;
constexpr char kInUseLine[] =
    "tidewell: MAIL1.DAT: in use by another program, not removed (Permission denied)\n";
constexpr char kInUseReport[] = "\r\nPermission denied in module TIDEWELL at address 2C20:009E\r\n";

enum class Holder { kNone, kReader, kWriter };

TEST(InUse, AFileHeldOpenIsRefusedAndGoesOnceClosed) {
  static const struct {
    const char* what;
    Holder holder;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the screen up to "Finis", or to the report
    bool mail1_kept;
  } kCases[] = {
      {"not held", Holder::kNone, {}, 0, Screen(2), false},
      {"held by a reader",
       Holder::kReader,
       {},
       1,
       kBanner + "Analyzing Mail Files : 2 \r\n" + kInUseReport,
       true},
      {"held by a writer",
       Holder::kWriter,
       {},
       1,
       kBanner + "Analyzing Mail Files : 2 \r\n" + kInUseReport,
       true},
      {"held, -k", Holder::kWriter, {"-k"}, 1, Screen(2), true},
      {"held, dry run",
       Holder::kWriter,
       {"-n"},
       1,
       "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" + kBanner +
           "Analyzing Mail Files : 2 \r\n" + kInUseReport,
       true},
  };
  // As root, whose CAP_LEASE takes a lease on anybody's file, and as the
  // files' owner without it, as the hardened unit runs.
  for (const bool as_owner : {false, true}) {
    for (const auto& c : kCases) {
      const std::string what = std::string(c.what) + (as_owner ? ", as the owner" : ", as root");
      ScratchDir dir;
      dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
      dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
      ScratchDir::RunOptions options;
      options.arguments = c.arguments;
      if (as_owner) {
        for (const std::string& name :
             {std::string(), std::string("MAIL1.DAT"), std::string("MAIL2.DAT")}) {
          ASSERT_EQ(chown(dir.At(name).c_str(), kNobody, kNobody), 0) << what;
        }
        options.wrapper = kAsNobody;
      }
      int held = -1;
      if (c.holder != Holder::kNone) {
        held = open(dir.At("MAIL1.DAT").c_str(), c.holder == Holder::kReader ? O_RDONLY : O_RDWR);
        ASSERT_GE(held, 0) << what;
      }
      const RunResult run = dir.Run(options);
      EXPECT_EQ(run.status, c.status) << what;
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << what;
      EXPECT_EQ(run.out.find("Would delete MAIL1.DAT"), std::string::npos) << what;
      EXPECT_EQ(run.err, c.holder == Holder::kNone ? "" : kInUseLine) << what;
      EXPECT_EQ(dir.Exists("MAIL1.DAT"), c.mail1_kept) << what;
      const bool dry = !c.arguments.empty() && c.arguments[0] == "-n";
      EXPECT_EQ(dir.Exists("MAIL2.DAT"), dry || (c.holder != Holder::kNone && c.arguments.empty()))
          << what;
      if (held < 0) continue;
      // The holder writes on, unharmed, and once it has closed the file the
      // next run takes it.
      if (c.holder == Holder::kWriter) {
        EXPECT_EQ(write(held, "x", 1), 1) << what;
        dir.SetTime("MAIL1.DAT", NoonDaysAgo(100));  // old again after the write
      }
      close(held);
      ScratchDir::RunOptions again;
      again.wrapper = options.wrapper;
      const RunResult next = dir.Run(again);
      EXPECT_EQ(next.status, 0) << what << ": " << next.err;
      EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << what;
    }
  }
}

// The limit that the manual tells: a run that neither owns the files nor
// has CAP_LEASE (setpriv drops every capability) gets no lease and cannot
// tell whether a file is in use. It deletes them as it always has, and
// says once, with the count, that it could not tell and what mends it; the
// run ends with 1.
TEST(InUse, ARunThatCannotTellSaysSoOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another account";
  static const struct {
    const char* what;
    int files;
    std::string err;
  } kCases[] = {
      {"one file", 1, expected::kUncheckedLine},
      {"two files", 2,
       "tidewell: 2 mail files were removed without the in-use check: the run neither owns "
       "them nor has CAP_LEASE, so it may not take the lease that tells whether another "
       "program has a file open; run it as the files' owner\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    // root's, in a directory of nobody's
    for (int i = 1; i <= c.files; ++i)
      dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 100);
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0) << c.what;
    const int held = open(dir.At("MAIL1.DAT").c_str(), O_RDWR);
    ASSERT_GE(held, 0) << c.what;
    ScratchDir::RunOptions options;
    options.wrapper = kAsNobody;
    const RunResult run = dir.Run(options);
    close(held);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, Screen(c.files)) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
  }
}

// Through a real Samba share, as a Brix node on another machine uses it: a
// client opened MAIL1.DAT for reading and writing and keeps it open while
// the run goes; the run refuses it as in use, and the next run after the
// client has closed it takes it.
TEST(InUse, AFileASambaClientHoldsOpenIsRefused) {
  if (!OnPath("smbclient") || !OnPath("smbstatus")) {
    GTEST_SKIP() << "smbclient and smbstatus are needed (packages smbclient, samba)";
  }
  ScratchDir dir;
  ScratchDir outputs;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
  outputs.Write("run.sh", "cd " + Quoted(dir.path()) + " && LC_ALL=C " + Quoted(TIDEWELL_BINARY) +
                              " >" + Quoted(outputs.At("out")) + " 2>" + Quoted(outputs.At("err")) +
                              " </dev/null; echo $? >" + Quoted(outputs.At("status")) + "\n");
  const std::string holder =
      "sh " + Harness("samba_holder.sh") + " MAIL1.DAT \"sh " + outputs.At("run.sh") + "\"";
  ToolRun share;
  // From the top of the tests' ports down, so as to meet the other Samba
  // tests of the same run, which go up from the bottom, least often.
  for (int port = 4463; port > 4460; --port) {
    share = RunTool("sh " + Quoted(Harness("samba_share.sh")) + " -p " + std::to_string(port) +
                    " -x " + Quoted(holder) + " " + Quoted(dir.path()));
    if (share.status != kCannotStart || share.output.find("already listens") == std::string::npos) {
      break;
    }
  }
  if (share.status == kCannotStart) GTEST_SKIP() << share.output;
  ASSERT_EQ(share.status, 0) << share.output;
  EXPECT_NE(share.output.find("holder: held\n"), std::string::npos) << share.output;
  EXPECT_NE(share.output.find("holder: closed\n"), std::string::npos) << share.output;
  EXPECT_EQ(outputs.Read("status"), "1\n");
  EXPECT_EQ(outputs.Read("out"), kBanner + "Analyzing Mail Files : 2 \r\n" + kInUseReport);
  EXPECT_EQ(outputs.Read("err"), kInUseLine);
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  EXPECT_TRUE(dir.Exists("MAIL2.DAT"));  // the run stopped at MAIL1.DAT

  const RunResult next = dir.Run();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  EXPECT_FALSE(dir.Exists("MAIL2.DAT"));
}

// A program that opens a mail file while the run holds its lease breaks
// the lease, and the kernel tells the run with SIGIO, whose default would
// end it between a deletion and its line. strace delivers the signal at
// every fcntl, the lease's among them.
TEST(InUse, TheLeaseBreakSignalNeverEndsTheRun) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 2);
  const RunResult run = dir.Run(UnderStrace("/dev/null", {"-e", "inject=fcntl:signal=SIGIO"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Screen(2));
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 2));
}

// --check asks the run's directory (-C's, entered first) whether a run
// there can tell a mail file in use, and changes nothing there: a file of
// the directory is asked for a read lease, given back at once. A run that
// may not ask ends with 1, and so does the check; one on a file system
// without leases does its work, told as a note.
TEST(InUse, TheCheckTellsWhetherARunHereCanTell) {
  const std::string kNone =
      "note  in-use check: none, this file system grants no leases (NFS, FUSE...) (F_SETLEASE: "
      "Invalid argument): a mail file another program has open is removed as any other\n";
  const std::string kNotPermitted =
      "FAIL  in-use check: not permitted for this account, which neither owns the files nor has "
      "CAP_LEASE (F_SETLEASE: Permission denied): runs remove mail files without the check; "
      "run as the files' owner\n";
  static const struct {
    const char* what;
    bool file;       // the directory asked holds a file
    bool through_c;  // the directory asked is -C's
    bool no_leases;  // strace refuses the lease as a file system without leases
    bool as_nobody;  // run by an account that owns nothing there
    int status;
    std::string line;  // "" for the leases of this file system
    std::string err;
  } kCases[] = {
      {"a file here", true, false, false, false, 0, "", ""},
      {"a file in -C's directory", true, true, false, false, 0, "", ""},
      {"no file to ask", false, false, false, false, 0,
       "note  in-use check: not known, this directory has no regular file to ask\n", ""},
      {"a file system without leases", true, false, true, false, 0, kNone, ""},
      {"an account that neither owns the file nor has CAP_LEASE", true, false, false, true, 1,
       kNotPermitted, ""},
      {"-C to a directory that is not there", false, true, false, false, 1, "",
       "tidewell: MISSING: cannot enter (No such file or directory)\n"},
  };
  for (const auto& c : kCases) {
    if (c.no_leases && !OnPath("strace")) continue;
    if (c.as_nobody && geteuid() != 0) continue;
    ScratchDir dir;
    const std::string asked = c.through_c ? dir.At("SUB") : dir.path();
    if (c.through_c && c.status == 0) {
      ASSERT_EQ(mkdir(asked.c_str(), 0755), 0) << c.what;
    }
    if (c.file) {
      std::ofstream(asked + "/MAIL1.DAT") << "mail\n";
    }
    ScratchDir::RunOptions options;
    options.arguments = {"--check"};
    if (c.through_c) {
      options.arguments = {"-C", c.status == 0 ? "SUB" : "MISSING", "--check"};
    }
    if (c.no_leases) {
      options = UnderStrace("/dev/null", {"-e", "trace=fcntl", "-e", "inject=fcntl:error=EINVAL"});
      options.arguments = {"--check"};
    }
    if (c.as_nobody) {
      ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0) << c.what;
      options.wrapper = kAsNobody;
    }
    const auto before = dir.Names();
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    if (c.err.empty()) {
      const std::string line = c.line.empty() ? InUseLineHere() : c.line;
      EXPECT_NE(run.out.find("\n" + line), std::string::npos) << c.what << ": " << run.out;
    } else {
      EXPECT_EQ(run.out, "") << c.what;
    }
    EXPECT_EQ(dir.Names(), before) << c.what;
  }
}

}  // namespace
}  // namespace tidewell::testing
