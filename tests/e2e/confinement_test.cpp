// The real binary holds itself to its directory before it changes anything,
// and where the kernel cannot hold it, the run is the run it always was.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

std::vector<std::string> TraceLines(const std::string& trace) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(trace.substr(start, end - start));
  }
  return lines;
}

// The index of the first line that has every one of `parts`, or -1.
long FirstWith(const std::vector<std::string>& lines, std::initializer_list<const char*> parts) {
  for (size_t i = 0; i < lines.size(); ++i) {
    bool all = true;
    for (const char* part : parts) all = all && lines[i].find(part) != std::string::npos;
    if (all) return static_cast<long>(i);
  }
  return -1;
}

TEST(Confinement, TheRunHoldsItselfBeforeItsFirstDeleteAndItsLogsOpen) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  static const struct {
    std::vector<std::string> arguments;
    bool may_change;
  } kCases[] = {
      {{}, true},
      {{"-n"}, false},
  };
  for (const auto& c : kCases) {
    const std::string shown = c.arguments.empty() ? "a run" : "a preview";
    ScratchDir dir;
    ScratchDir out;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
    ScratchDir::RunOptions options = UnderStrace(out.At("trace"));
    options.arguments = c.arguments;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 0) << shown;
    const std::vector<std::string> lines = TraceLines(out.Read("trace"));
    const long confined = FirstWith(lines, {"landlock_restrict_self(", " = 0"});
    ASSERT_GE(confined, 0) << shown << ": no landlock_restrict_self that took";
    const long rule = FirstWith(lines, {"landlock_add_rule(", "LANDLOCK_ACCESS_FS_READ_DIR"});
    ASSERT_GE(rule, 0) << shown;
    EXPECT_LT(rule, confined) << shown;
    EXPECT_EQ(lines[static_cast<size_t>(rule)].find("REMOVE_FILE") != std::string::npos,
              c.may_change)
        << shown << ": " << lines[static_cast<size_t>(rule)];
    EXPECT_EQ(lines[static_cast<size_t>(rule)].find("MAKE_REG") != std::string::npos, c.may_change)
        << shown << ": " << lines[static_cast<size_t>(rule)];
    const long removed = FirstWith(lines, {"renameat2(", "MAIL1.DAT"});
    const long log = FirstWith(lines, {"openat(", "TideWell.Log"});
    if (c.may_change) {
      ASSERT_GE(removed, 0) << shown;
      ASSERT_GE(log, 0) << shown;
      EXPECT_LT(confined, removed) << shown;
      EXPECT_LT(confined, log) << shown;
    } else {
      EXPECT_EQ(removed, -1) << shown;
      EXPECT_EQ(log, -1) << shown;
    }
    // Nothing is opened anew outside the directory after it, a terminal
    // for the key wait included.
    for (size_t i = static_cast<size_t>(confined); i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find("openat(AT_FDCWD, \"/"), std::string::npos)
          << shown << ": " << lines[i];
    }
  }
}

// A zone given as a POSIX rule has no file (the C library reads none for
// it): the rule is what the zone is, and the run is held as any other.
TEST(Confinement, AZoneGivenAsARuleAloneIsNoReasonToGoUnheld) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  for (const char* tz : {"XYZ3", "<+0330>-3:30", "ABC-2DEF,M3.5.0,M10.5.0/3"}) {
    ScratchDir dir;
    ScratchDir out;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    ScratchDir::RunOptions options =
        UnderStrace(out.At("trace"), {"-e", "trace=landlock_restrict_self"});
    // Beside what the trace needs (LeakSanitizer off under it).
    options.environment.emplace_back("TZ", tz);
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 0) << tz << ": " << run.err;
    EXPECT_EQ(run.out, Screen(1)) << tz;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << tz;
    EXPECT_GE(FirstWith(TraceLines(out.Read("trace")), {"landlock_restrict_self(", " = 0"}), 0)
        << tz << ": not held";
  }
}

// The file rights of a ruleset, as strace shows them: the rights it has a
// name for, and the later ones as one hexadecimal number.
uint64_t HandledFileRights(const std::string& line) {
  static const char* const kNames[] = {"EXECUTE",    "WRITE_FILE",  "READ_FILE", "READ_DIR",
                                       "REMOVE_DIR", "REMOVE_FILE", "MAKE_CHAR", "MAKE_DIR",
                                       "MAKE_REG",   "MAKE_SOCK",   "MAKE_FIFO", "MAKE_BLOCK",
                                       "MAKE_SYM",   "REFER",       "TRUNCATE",  "IOCTL_DEV"};
  const size_t start = line.find("handled_access_fs=");
  if (start == std::string::npos) return 0;
  const size_t end = line.find_first_of(",}", start);
  const std::string rights = line.substr(start, end - start) + "|";
  uint64_t bits = 0;
  size_t from = rights.find('=') + 1;
  for (size_t bar; (bar = rights.find('|', from)) != std::string::npos; from = bar + 1) {
    const std::string right = rights.substr(from, bar - from);
    if (right.rfind("0x", 0) == 0) {
      bits |= std::stoull(right, nullptr, 16);
      continue;
    }
    for (size_t bit = 0; bit < std::size(kNames); ++bit) {
      if (right == std::string("LANDLOCK_ACCESS_FS_") + kNames[bit]) bits |= 1ULL << bit;
    }
  }
  return bits;
}

// Each Landlock ABI has rights of its own, and a kernel of that ABI is
// given every one it knows and no later one, in the attributes' length it
// knows. The kernel here offers the newest; strace makes it say an older
// ABI, and the smaller ruleset is still one this kernel takes. ABI 1 would
// refuse the move of a removed file into the holding place, a rename from
// one directory to another: a run that removes goes unconfined there, and
// removes as any other.
TEST(Confinement, EveryRightTheKernelsAbiKnowsIsHandled) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  static const struct {
    int abi;
    uint64_t file_rights;
    const char* size;  // of the attributes
  } kCases[] = {
      {1, 0x1fff, "8"},                       // execute to making a symbolic link
      {2, 0x3fff, "8"},                       // refer
      {3, 0x7fff, "8"},                       // truncate
      {4, 0x7fff, "16"},                      // TCP
      {5, 0xffff, "16"},                      // a device's ioctl
      {6, 0xffff, "24"},                      // scopes
      {8, 0xffff, "24"}, {9, 0x1ffff, "24"},  // reaching a unix socket by its name
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ScratchDir out;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const RunResult run = dir.Run(UnderStrace(
        out.At("trace"),
        {"-e", "trace=landlock_create_ruleset,landlock_restrict_self", "-e",
         "inject=landlock_create_ruleset:retval=" + std::to_string(c.abi) + ":when=1"}));
    EXPECT_EQ(run.status, 0) << "ABI " << c.abi << ": " << run.err;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << "ABI " << c.abi;
    const std::vector<std::string> lines = TraceLines(out.Read("trace"));
    const long made = FirstWith(lines, {"landlock_create_ruleset({handled_access_fs="});
    if (c.abi == 1) {
      EXPECT_EQ(made, -1) << "ABI 1: a ruleset made for a run that removes";
      continue;
    }
    ASSERT_GE(made, 0) << "ABI " << c.abi << ": no ruleset made";
    const std::string& line = lines[static_cast<size_t>(made)];
    EXPECT_EQ(HandledFileRights(line), c.file_rights) << "ABI " << c.abi << ": " << line;
    EXPECT_NE(line.find(std::string("}, ") + c.size + ", 0)"), std::string::npos)
        << "ABI " << c.abi << ": " << line;
    EXPECT_GE(FirstWith(lines, {"landlock_restrict_self(", " = 0"}), 0)
        << "ABI " << c.abi << ": not held";
  }
}

// A kernel without Landlock, with Landlock off, or with its calls filtered
// in a container: each Landlock call that fails leaves the run as it was,
// with not a word about it.
TEST(Confinement, ARunTheKernelCannotHoldIsTheRunItWas) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* what;
    const char* call;
    const char* error;
    int when;
  } kCases[] = {
      {"a kernel without Landlock", "landlock_create_ruleset", "ENOSYS", 1},
      {"Landlock off at boot", "landlock_create_ruleset", "EOPNOTSUPP", 1},
      {"a container's filter", "landlock_create_ruleset", "EPERM", 1},
      {"attributes the kernel does not know", "landlock_create_ruleset", "E2BIG", 2},
      {"a ruleset the kernel cannot make", "landlock_create_ruleset", "ENOMEM", 2},
      {"a rule the kernel refuses", "landlock_add_rule", "EINVAL", 1},
      {"no new privileges refused", "prctl", "EINVAL", 1},
      {"a filtered restriction", "landlock_restrict_self", "EPERM", 1},
  };
  for (const auto& c : kCases) {
    if (!KernelHasLandlock() && std::string(c.call) != "landlock_create_ruleset") continue;
    ScratchDir dir;
    ScratchDir out;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
    const ScratchDir::RunOptions options =
        UnderStrace(out.At("trace"), {"-e", std::string("trace=") + c.call, "-e",
                                      std::string("inject=") + c.call + ":error=" + c.error +
                                          ":when=" + std::to_string(c.when)});
    const RunResult run = dir.Run(options);
    EXPECT_NE(out.Read("trace").find("(INJECTED)"), std::string::npos)
        << c.what << ": " << c.call << " was not made";
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.out, Screen(2)) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_TRUE(dir.Exists("MAIL2.DAT")) << c.what;
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 2))
        << c.what;
  }
}

// --check tells an admin, without strace, whether a run here is held and
// why not: a kernel without Landlock, Landlock off, or a filter (a
// container's, a unit's SystemCallFilter=) that refuses any of the calls.
TEST(Confinement, TheCheckSaysWhetherARunHereIsHeld) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  static const struct {
    const char* call;  // "" for none
    const char* error;
    const char* line;  // "" for the line of a kernel that holds the run
  } kCases[] = {
      {"", "", ""},
      {"landlock_create_ruleset", "ENOSYS",
       "none, this kernel has no Landlock, or a filter hides it (landlock_create_ruleset: "
       "Function not implemented)"},
      {"landlock_create_ruleset", "EOPNOTSUPP",
       "none, Landlock is off in this kernel (landlock_create_ruleset: Operation not "
       "supported)"},
      {"landlock_create_ruleset", "EPERM",
       "none, a filter refuses Landlock (landlock_create_ruleset: Operation not permitted)"},
      {"landlock_add_rule", "EPERM",
       "none, a filter refuses Landlock (landlock_add_rule: Operation not permitted)"},
      {"landlock_restrict_self", "EPERM",
       "none, a filter refuses Landlock (landlock_restrict_self: Operation not permitted)"},
      {"landlock_restrict_self", "ENOSYS",
       "none, a filter refuses Landlock (landlock_restrict_self: Function not implemented)"},
      {"prctl", "EINVAL", "none, no new privileges refused (prctl: Invalid argument)"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ScratchDir out;
    // A file for the in-use check to ask about.
    dir.Write("MAIL1.DAT");
    std::vector<std::string> words;
    if (*c.call != '\0') {
      words = {"-e", std::string("trace=") + c.call, "-e",
               std::string("inject=") + c.call + ":error=" + c.error};
    }
    ScratchDir::RunOptions options = UnderStrace(out.At("trace"), words);
    options.arguments = {"--check"};
    const RunResult run = dir.Run(options);
    // A run that is not confined does its work all the same: a note.
    EXPECT_EQ(run.status, 0) << c.call << ": " << run.out;
    const std::string line =
        *c.line == '\0' ? ConfinementLineHere()
                        : InUseLineHere() + "note  confinement: " + std::string(c.line) + "\n";
    EXPECT_NE(run.out.find("\n" + line + "ok    clock: "), std::string::npos)
        << c.call << " " << c.error << ": " << run.out;
    EXPECT_EQ(run.err, "") << c.call;
    if (*c.line == '\0') {
      EXPECT_NE(line.find("Landlock ABI "), std::string::npos) << line;
    } else {
      EXPECT_NE(out.Read("trace").find("(INJECTED)"), std::string::npos) << c.call;
    }
    // Asked, not taken: nothing is restricted for --check.
    EXPECT_EQ(out.Read("trace").find("landlock_restrict_self(3"), std::string::npos) << c.call;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"MAIL1.DAT"}) << c.call;
  }
}

}  // namespace
}  // namespace tidewell::testing
