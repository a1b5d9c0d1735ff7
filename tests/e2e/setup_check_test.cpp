// --check run for real: the checklist's lines as the right account, as root
// on another account's log, as an account without the rights, without
// leases, with the clock a year ahead, on the first night over the cap;
// that it changes nothing and takes no lock; --version's one screen from
// any directory; and a preview as an account that a real run would fail
// for.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"
#include "version.h"

namespace tidewell::testing {
namespace {

// The clock's readings of a checklist, which change from run to run.
std::string MaskTimes(const std::string& text) {
  static const std::regex kClock("[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(text, kClock, "MM-DD-YYYY HH:MM:SS");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& each : Lines(text)) {
    if (each == line) return true;
  }
  return false;
}

// Every file under the directory, the holding place's too, with its bytes,
// mode, owner and time stamps: what a check must leave as it was.
std::string Snapshot(const std::string& path) {
  std::ostringstream out;
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    entries.push_back(entry.path().string());
  }
  entries.push_back(path);
  std::sort(entries.begin(), entries.end());
  for (const std::string& name : entries) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) continue;
    out << name << " " << st.st_mode << " " << st.st_uid << " " << st.st_size << " "
        << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " " << st.st_ctim.tv_sec << "."
        << st.st_ctim.tv_nsec << "\n";
    if (S_ISREG(st.st_mode)) {
      std::ifstream file(name, std::ios::binary);
      out << file.rdbuf() << "\n";
    }
  }
  return out.str();
}

// A store as the nightly line finds it: a few young mail files and two old
// ones, and the log of a run before.
void MakeStore(const ScratchDir& dir) {
  for (const int age : {0, 1, 2, 3, 4, 5, 6, 7}) {
    dir.WriteDatedDaysAgo("MAIL" + std::to_string(age) + ".DAT", age);
  }
  dir.WriteDatedDaysAgo("MAIL20.DAT", 20);
  dir.WriteDatedDaysAgo("MAIL40.DAT", 40);
}

void LogOfARunBefore(const ScratchDir& dir) {
  ASSERT_EQ(dir.Run({"400"}).status, 0);  // removes nothing
}

// The whole checklist of a store that is ready, as its own account.
TEST(SetupCheck, TheRightAccountGetsEveryLineAndZero) {
  ScratchDir dir;
  MakeStore(dir);
  LogOfARunBefore(dir);
  const RunResult run = dir.Run({"--check", "-k", "--max-delete=25%", "-C", dir.path(), "14"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  if (geteuid() != 0) GTEST_SKIP() << "the lines name root; run as root to compare them";
  EXPECT_EQ(MaskTimes(run.out),
            "tidewell: the run of \"tidewell -k --max-delete=25% -C " + dir.path() +
                " 14\" here, as root\n"
                "ok    days: 14 (from the command line)\n"
                "ok    directory: root may write it (root's)\n"
                "ok    log: TideWell.Log (root's), and root may write it\n" +
                ConfinementLineHere() +
                "ok    clock: now MM-DD-YYYY HH:MM:SS; the newest mail file, MAIL0.DAT, is 0 "
                "days old; the last logged run MM-DD-YYYY HH:MM:SS\n"
                "ok    next run: 2 of 10 mail files are 14 or more days old; "
                "--max-delete=25% allows 3\n"
                "ok    holding place: none yet; the first run that removes a mail file makes "
                ".TideWell.Hold\n"
                "ok    rotated logs: none\n"
                "ready: the run would do its work here\n");
}

// One row a setup: what it does to the store, how the check is run, the
// lines it must show, and its exit status.
TEST(SetupCheck, EachSetupIsToldWithItsFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody and own files as others";
  struct Case {
    const char* what;
    void (*prepare)(const ScratchDir& dir);
    std::vector<std::string> wrapper;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* tool;  // that the row needs, "" for none
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    int status;
  };
  const std::vector<Case> kCases = {
      {"root on a log that nobody owns",
       [](const ScratchDir& dir) {
         ASSERT_EQ(chown(dir.At("TideWell.Log").c_str(), kNobody, kNobody), 0);
       },
       {},
       {},
       "",
       {"--check", "14"},
       {"note  log: TideWell.Log is nobody's, not root's; root may write it",
        "      fix: run tidewell as nobody, the log's owner, as the nightly run does"},
       0},
      {"nobody, who may write neither the directory nor root's log",
       [](const ScratchDir& dir) { ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); },
       kAsNobody,
       {},
       "",
       {"--check", "14"},
       {"FAIL  directory: nobody may not write it (root's): a run can neither make its log nor "
        "remove a mail file",
        "      fix: run tidewell as root, the directory's owner",
        "FAIL  log: TideWell.Log is root's, and nobody may not write it: every run as nobody "
        "stops at it with access denied",
        "      fix: as root: chown nobody TideWell.Log, or run tidewell as root",
        "FAIL  in-use check: not permitted for this account, which neither owns the files nor "
        "has CAP_LEASE (F_SETLEASE: Permission denied): runs remove mail files without the "
        "check; run as the files' owner",
        "not ready: 3 of 9 failed"},
       1},
      {"a file system without leases",
       [](const ScratchDir&) {},
       {"strace", "-o", "/dev/null", "-e", "trace=fcntl", "-e", "inject=fcntl:error=EINVAL"},
       {},
       "strace",
       {"--check", "14"},
       {"note  in-use check: none, this file system grants no leases (NFS, FUSE...) "
        "(F_SETLEASE: Invalid argument): a mail file another program has open is removed as "
        "any other",
        "ready: the run would do its work here"},
       0},
      {"a clock a year ahead",
       [](const ScratchDir&) {},
       {"faketime", "-f", "+365d"},
       {{"NO_FAKE_STAT", "1"}},
       "faketime",
       {"--check", "--max-delete=25%", "14"},
       {"      fix: set the clock right (date) if it is ahead; if it is right, no mail came in "
        "14 days, and the run takes every file",
        "FAIL  next run: 10 of 10 mail files are 14 or more days old, more than "
        "--max-delete=25% allows 3: the run deletes none and exits 25, every night until they "
        "are fewer",
        "      fix: set the clock right first (see clock)", "not ready: 2 of 9 failed"},
       1},
      {"faketime that shifts what fstat and lstat say, not fstatat",
       [](const ScratchDir&) {},
       {"faketime", "-f", "+1d"},
       {},
       "faketime",
       {"--check", "14"},
       {"note  log: TideWell.Log's times read two ways differ, as under faketime without "
        "NO_FAKE_STAT=1: the log's lines show the dates faketime gives the files",
        "      fix: set NO_FAKE_STAT=1 beside faketime, for the files' own dates"},
       0},
      {"the first night of the cap on an old store",
       [](const ScratchDir& dir) {
         for (int i = 0; i < 20; ++i)
           dir.WriteDatedDaysAgo("MAIL1" + std::to_string(i) + ".DAT", 30);
       },
       {},
       {},
       "",
       {"--check", "-k", "--max-delete=25%", "14"},
       {"FAIL  next run: 22 of 30 mail files are 14 or more days old, more than "
        "--max-delete=25% allows 8: the run deletes none and exits 25, every night until they "
        "are fewer",
        "      fix: to catch up once, run once by hand: tidewell --max-delete=100% 14",
        "not ready: 1 of 9 failed"},
       1},
      {"a holding place open to other accounts",
       [](const ScratchDir& dir) {
         ASSERT_EQ(mkdir(dir.At(".TideWell.Hold").c_str(), 0755), 0);
         ASSERT_EQ(chmod(dir.At(".TideWell.Hold").c_str(), 0755), 0);
       },
       {},
       {},
       "",
       {"--check", "14"},
       {"FAIL  holding place: .TideWell.Hold is not the run's own (open to other accounts (mode "
        "0755)): a run that removes stops at it",
        "      fix: make it root's alone, mode 0700 (chown root .TideWell.Hold; chmod 700 "
        ".TideWell.Hold), or, empty, remove it (rmdir .TideWell.Hold)"},
       1},
      {"the holding place a run made",
       [](const ScratchDir& dir) {
         ASSERT_EQ(dir.Run({"-C", dir.path(), "35"}).status, 0);
       },
       {},
       {},
       "",
       {"--check", "14"},
       {"ok    holding place: .TideWell.Hold, root's own", "ready: the run would do its work here"},
       0},
      {"rotated logs",
       [](const ScratchDir& dir) {
         dir.Write("TideWell.Log.1", "");
         dir.Write("TideWell.Log.2.gz", "");
         dir.Write("TideWell.Log.3.gz", "");
         dir.Write("TideWell.Log.4.gz", "");
       },
       {},
       {},
       "",
       {"--check", "14"},
       {"ok    rotated logs: 4 (TideWell.Log.1, TideWell.Log.2.gz, TideWell.Log.3.gz, and 1 "
        "more), which --history reads"},
       0},
  };
  for (const Case& c : kCases) {
    if (*c.tool != '\0' && !OnPath(c.tool)) {
      std::printf("[  SKIPPED ] %s: %s is not installed\n", c.what, c.tool);
      continue;
    }
    ScratchDir dir;
    MakeStore(dir);
    LogOfARunBefore(dir);
    c.prepare(dir);
    ScratchDir::RunOptions options;
    options.arguments = c.arguments;
    options.wrapper = c.wrapper;
    options.environment = c.environment;
    options.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
    if (*c.tool == 's') options.environment.emplace_back("LSAN_OPTIONS", "detect_leaks=0");
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.out << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(MaskTimes(run.out), line)) << c.what << ": no line\n"
                                                     << line << "\nin\n"
                                                     << run.out;
    }
  }
}

// Nothing in the directory changes, the holding place's and the log's
// bytes and times included, and no lock is taken that a run or a writer
// would wait on: no flock, no write lock or lease.
TEST(SetupCheck, ChangesNothingAndTakesNoLock) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  ScratchDir out;
  MakeStore(dir);
  LogOfARunBefore(dir);
  ASSERT_EQ(dir.Run({"35"}).status, 0);  // a holding place of the run's
  dir.WriteDatedDaysAgo("MAIL99.DAT", 99);
  const std::string before = Snapshot(dir.path());
  ScratchDir::RunOptions options = UnderStrace(out.At("trace"), {"-e", "trace=flock,fcntl"});
  options.arguments = {"--check", "-k", "--max-delete=1", "14"};
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 1) << run.out;  // one old file more than the cap allows
  EXPECT_EQ(Snapshot(dir.path()), before);
  const std::string trace = out.Read("trace");
  EXPECT_EQ(trace.find("flock("), std::string::npos) << trace;
  EXPECT_EQ(trace.find("F_WRLCK"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("F_SETLK"), std::string::npos) << trace;
  EXPECT_NE(trace.find("F_SETLEASE, F_RDLCK"), std::string::npos) << trace;
}

// The version is the program's: the same bytes from any directory, through
// a -C that cannot be entered too, as any account, and always 0.
TEST(Version, OneScreenFromAnyDirectory) {
  const std::string kScreen = "tidewell " TIDEWELL_VERSION
                              "\nTidewell .099-(\xE0) Brix Character Mail Packing Facilities\n" +
                              expected::kCopyrightLines;
  ScratchDir dir;
  MakeStore(dir);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool as_nobody;
  };
  const Case kCases[] = {
      {"here", {"--version"}, false},
      {"-V", {"-V"}, false},
      {"through -C", {"-C", dir.path(), "--version"}, false},
      {"through a -C that is not there", {"--version", "-C", dir.At("MISSING")}, false},
      {"with days", {"--version", "14"}, false},
      {"as nobody, in a directory it may not read", {"--version", "-C", dir.path()}, true},
  };
  for (const Case& c : kCases) {
    if (c.as_nobody && geteuid() != 0) continue;
    ScratchDir::RunOptions options;
    options.arguments = c.arguments;
    if (c.as_nobody) options.wrapper = kAsNobody;
    const std::string before = Snapshot(dir.path());
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.out, kScreen) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;
  }
}

// A preview as nobody, in root's directory with root's log: its lines, then
// one line on standard error that the real run would fail, with the fix,
// and 1.
TEST(SetupCheck, APreviewAsAnAccountARealRunWouldFailForSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody";
  struct Case {
    const char* what;
    bool log;
    const char* err;
  };
  const Case kCases[] = {
      {"root's log", true,
       "tidewell: a real run here would fail: nobody may not write TideWell.Log (root's); as "
       "root: chown nobody TideWell.Log, or run tidewell as root; see 'tidewell --check'\n"},
      {"no log, root's directory", false,
       "tidewell: a real run here would fail: nobody may not write this directory (root's); run "
       "tidewell as root, the directory's owner; see 'tidewell --check'\n"},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    MakeStore(dir);
    if (c.log) LogOfARunBefore(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ScratchDir::RunOptions options;
    options.arguments = {"-n", "14"};
    options.wrapper = kAsNobody;
    const std::string before = Snapshot(dir.path());
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.out.find("Would delete MAIL20.DAT, 20 days old\r\n"), std::string::npos)
        << c.what << ": " << run.out;
    EXPECT_NE(run.out.find("Dry run: nothing was deleted and nothing was logged.\r\n"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;
  }
  // As the directory's owner the preview says nothing more.
  ScratchDir dir;
  MakeStore(dir);
  const RunResult run = dir.Run({"-n", "14"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tidewell::testing
