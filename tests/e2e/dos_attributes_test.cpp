// The real binary on mail files whose DOS attributes the real producers set:
// a Samba server for its DOS and Windows clients, through a share of the
// directory (tests/harness/samba_share.sh), and Windows programs under Wine
// (tests/harness/wine_attrib.sh). Where a producer cannot start, its cases skip with
// the harness's reason.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_attrib.h"
#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;

// The user.DOSATTRIB value of a file, or nullopt when it has none.
std::optional<std::string> DosAttribValue(const std::string& path) {
  char value[512];
  const ssize_t length = lgetxattr(path.c_str(), kDosAttribName, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

// Where the scratch directories are, user.DOSATTRIB can be kept: what
// neither producer can store here, no test can show.
std::string WhyNoUserAttributes() {
  ScratchDir probe;
  probe.Write("probe");
  if (lsetxattr(probe.At("probe").c_str(), kDosAttribName, "0x0", 3, 0) == 0) return "";
  return std::string("the temporary directory keeps no user extended attributes: ") +
         std::strerror(errno);
}

enum class Producer { kNone, kSamba, kWine };

// What becomes of the old MAIL9.DAT beside the old MAIL1.DAT.
enum class Outcome {
  kDeleted,         // both go, as any old files
  kReadOnly,        // the run stops at it: Path/File access error
  kHiddenOrSystem,  // the run stops at it: File not found
  kKeptYoung,       // a young one: listed, counted and kept
};

struct Case {
  const char* what;
  Producer producer;
  // smbclient commands run on the share, one connection each; or the flags
  // of Wine's attrib, one call each.
  std::vector<std::string> steps;
  // What the producer left in user.DOSATTRIB, as the program reads it:
  // nullopt for no value or one that cannot be read.
  std::optional<uint8_t> left;
  Outcome outcome;
  // The value is cut one byte short after the producer wrote it, as a
  // torn write would leave it.
  bool cut = false;
};

const Case kCases[] = {
    // Debian 12's Samba 4.17 on its defaults (store dos attributes = yes,
    // map readonly = no): the mode stays 0644, the attributes go into a
    // version 5 value.
    {"Samba +r", Producer::kSamba, {"setmode MAIL9.DAT +r"}, 0x01, Outcome::kReadOnly},
    {"Samba +h", Producer::kSamba, {"setmode MAIL9.DAT +h"}, 0x02, Outcome::kHiddenOrSystem},
    {"Samba +s", Producer::kSamba, {"setmode MAIL9.DAT +s"}, 0x04, Outcome::kHiddenOrSystem},
    {"Samba +a", Producer::kSamba, {"setmode MAIL9.DAT +a"}, 0x20, Outcome::kDeleted},
    {"Samba +r, then -r",
     Producer::kSamba,
     {"setmode MAIL9.DAT +r", "setmode MAIL9.DAT -r"},
     0x00,
     Outcome::kDeleted},
    {"Samba +h on a young file",
     Producer::kSamba,
     {"setmode MAIL9.DAT +h"},
     0x02,
     Outcome::kKeptYoung},
    {"Samba +r, its value cut short",
     Producer::kSamba,
     {"setmode MAIL9.DAT +r"},
     std::nullopt,
     Outcome::kDeleted,
     true},
    // Wine 8: hidden and system as hex text in user.DOSATTRIB, read-only in
    // the mode.
    {"Wine +h", Producer::kWine, {"+h"}, 0x02, Outcome::kHiddenOrSystem},
    {"Wine +s", Producer::kWine, {"+s"}, 0x04, Outcome::kHiddenOrSystem},
    {"Wine +r", Producer::kWine, {"+r"}, std::nullopt, Outcome::kReadOnly},
    {"Wine +h +s +r", Producer::kWine, {"+h", "+s", "+r"}, 0x06, Outcome::kHiddenOrSystem},
    {"Wine +h on a young file", Producer::kWine, {"+h"}, 0x02, Outcome::kKeptYoung},
    {"no attribute from anyone", Producer::kNone, {}, std::nullopt, Outcome::kDeleted},
};

// A throwaway Samba server for one directory. The port is the test's own,
// so that it meets no other test's server; should something else hold it,
// the next one is tried.
ToolRun SetThroughShare(const ScratchDir& dir, const std::vector<std::string>& commands) {
  ToolRun run;
  for (int port = 4461; port < 4464; ++port) {
    std::string command = "sh ";
    command += Quoted(Harness("samba_share.sh"));
    command += " -p ";
    command += std::to_string(port);
    command += ' ';
    command += Quoted(dir.path());
    for (const std::string& c : commands) {
      command += ' ';
      command += Quoted(c);
    }
    run = RunTool(command);
    if (run.status != kCannotStart || run.output.find("already listens") == std::string::npos) {
      break;
    }
  }
  return run;
}

// Wine's own attrib, in a prefix kept for the whole test, with a server that
// stays up until the end (tests/harness/wine_prefix.sh): its first start
// takes seconds, the later ones a fraction of that.
class WinePrefix {
 public:
  WinePrefix() : path_(holder_.At("prefix")) { Harnessed("up"); }
  ~WinePrefix() { Harnessed("down"); }
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  ToolRun SetAttributes(const ScratchDir& dir, const std::vector<std::string>& flags) const {
    std::string command = "WINEPREFIX=" + Quoted(path_) + " sh " +
                          Quoted(Harness("wine_attrib.sh")) + " " + Quoted(dir.path()) +
                          " MAIL9.DAT";
    for (const std::string& flag : flags) command += " " + flag;
    return RunTool(command);
  }

 private:
  void Harnessed(const char* action) const {
    RunTool("sh " + Quoted(Harness("wine_prefix.sh")) + " " + action + " " + Quoted(path_));
  }

  ScratchDir holder_;
  std::string path_;
};

// The lines of --history's table after its title.
std::vector<std::string> HistoryRows(const std::string& shown) {
  std::vector<std::string> rows;
  for (size_t at = shown.find('\n'), end;
       at != std::string::npos && (end = shown.find('\n', at + 1)) != std::string::npos; at = end) {
    rows.push_back(shown.substr(at + 1, end - at - 1));
  }
  return rows;
}

void RunCasesOf(Producer producer) {
  if (const std::string why = WhyNoUserAttributes(); !why.empty()) GTEST_SKIP() << why;
  std::optional<WinePrefix> wine;
  if (producer == Producer::kWine) wine.emplace();
  for (const Case& c : kCases) {
    if (c.producer != producer) continue;
    ScratchDir dir;
    dir.Write("MAIL1.DAT", "old mail\r\n");
    dir.Write("MAIL9.DAT", "mail its owner marked\r\n");
    ToolRun set{0, ""};
    if (producer == Producer::kSamba) set = SetThroughShare(dir, c.steps);
    if (producer == Producer::kWine) set = wine->SetAttributes(dir, c.steps);
    if (set.status == kCannotStart) GTEST_SKIP() << set.output;
    ASSERT_EQ(set.status, 0) << c.what << ": " << set.output;
    if (c.cut) {
      const std::optional<std::string> whole = DosAttribValue(dir.At("MAIL9.DAT"));
      ASSERT_TRUE(whole.has_value() && !whole->empty()) << c.what;
      ASSERT_EQ(lsetxattr(dir.At("MAIL9.DAT").c_str(), kDosAttribName, whole->data(),
                          whole->size() - 1, XATTR_REPLACE),
                0)
          << c.what;
    }
    const std::optional<std::string> value = DosAttribValue(dir.At("MAIL9.DAT"));
    EXPECT_EQ(value ? ParseDosAttrib(*value) : std::nullopt, c.left) << c.what;
    // Dated after the producers, so that nothing they do to the times
    // counts.
    const bool young = c.outcome == Outcome::kKeptYoung;
    dir.SetTime("MAIL1.DAT", NoonDaysAgo(100));
    dir.SetTime("MAIL9.DAT", NoonDaysAgo(young ? 2 : 100));

    const RunResult run = dir.Run();
    const std::string log = MaskClock(dir.Read("TideWell.Log"));
    const std::string opened = BlockStart("30 (default)");
    switch (c.outcome) {
      case Outcome::kDeleted:
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, Screen(2)) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(log,
                  Block("30 (default)", Killed("MAIL1.DAT", 100) + Killed("MAIL9.DAT", 100), 2, 2))
            << c.what;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"TideWell.Log"}) << c.what;
        break;
      case Outcome::kKeptYoung:
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, Screen(2)) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(log, Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 2)) << c.what;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL9.DAT", "TideWell.Log"})) << c.what;
        break;
      case Outcome::kReadOnly:
      case Outcome::kHiddenOrSystem: {
        const bool read_only = c.outcome == Outcome::kReadOnly;
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, kBanner + "Analyzing Mail Files : 2 \r\n\r\n" +
                               (read_only ? "Path/File access error in module TIDEWELL at "
                                            "address 2C20:009E\r\n"
                                          : "File not found in module TIDEWELL at address "
                                            "2C20:0058\r\n"))
            << c.what;
        // The screen's report is DOS's; standard error says what the
        // file is, and the block's last line says the same.
        const std::string told = read_only ? "MAIL9.DAT: read-only, not removed "
                                             "(Path/File access error)"
                                           : "MAIL9.DAT: is a hidden or system file, not "
                                             "removed (kept: hidden or system)";
        EXPECT_EQ(run.err, "tidewell: " + told + "\n") << c.what;
        EXPECT_EQ(log, opened + Killed("MAIL1.DAT", 100) + expected::StoppedLine(told)) << c.what;
        EXPECT_EQ(dir.Read("MAIL9.DAT"), "mail its owner marked\r\n") << c.what;
        EXPECT_EQ(DosAttribValue(dir.At("MAIL9.DAT")), value) << c.what;

        // With -k the file is kept on purpose: nothing on standard error,
        // exit 0, and its line in the block.
        const RunResult kept = dir.Run({"-k"});
        EXPECT_EQ(kept.status, 0) << c.what << ": " << kept.err;
        EXPECT_EQ(kept.err, "") << c.what;
        EXPECT_EQ(kept.out, Screen(1)) << c.what;
        const std::string why = read_only ? "kept: read-only" : "kept: hidden or system";
        EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
                  log + Block("30 (default)", Left("MAIL9.DAT", 100, why), 0, 1))
            << c.what;
        EXPECT_EQ(dir.Read("MAIL9.DAT"), "mail its owner marked\r\n") << c.what;

        // --history tells the stopped night from the one that kept a file.
        const RunResult history = dir.Run({"--history"});
        EXPECT_EQ(history.status, 0) << c.what << ": " << history.err;
        const std::vector<std::string> rows = HistoryRows(history.out);
        ASSERT_EQ(rows.size(), 2u) << c.what << ": " << history.out;
        EXPECT_EQ(rows[0].substr(19), "     30 default           1      ?     0  stopped")
            << c.what;
        EXPECT_EQ(rows[1].substr(19, 42), "     30 default           0      1     1  ") << c.what;
        break;
      }
    }
  }
}

void RunHexTextsAsASambaClientSeesThem();

TEST(DosAttributes, SetThroughASambaShare) {
  RunCasesOf(Producer::kSamba);
  if (!::testing::Test::HasFatalFailure() && !::testing::Test::IsSkipped()) {
    RunHexTextsAsASambaClientSeesThem();
  }
}
TEST(DosAttributes, SetByWindowsProgramsUnderWine) { RunCasesOf(Producer::kWine); }
TEST(DosAttributes, NoneSet) { RunCasesOf(Producer::kNone); }

// Hex texts that no producer writes but anyone may set: the file is kept
// exactly when a client of the share sees the mark, as Samba itself shows
// it through smbclient's allinfo. Run by the Samba test itself, so that no
// two Samba servers of this program's tests start at once.
void RunHexTextsAsASambaClientSeesThem() {
  static const struct {
    std::string value;
    const char* shown;  // allinfo's letters
    const char* report;
    const char* err;
  } kTexts[] = {
      {"0x1junk", "R (1)", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\n"},
      {" 0x1", "R (1)", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\n"},
      {"0x1 ", "R (1)", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\n"},
      {"0x000000001", "R (1)", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\n"},
      {"0x100000001", "R (1)", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\n"},
      {"0x2g", "H (2)", "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a hidden or system file, not removed (kept: hidden or "
       "system)\n"},
      // The directory bit on a file: a client sees a directory there.
      {"0x10", "D (10)", "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a directory, not removed (File not found)\n"},
      {std::string("0x30\0", 5), "DA (30)",
       "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a directory, not removed (File not found)\n"},
  };
  for (const auto& c : kTexts) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.Write("MAIL9.DAT", "mail its owner marked\r\n");
    ASSERT_EQ(
        lsetxattr(dir.At("MAIL9.DAT").c_str(), kDosAttribName, c.value.data(), c.value.size(), 0),
        0)
        << c.value;
    const ToolRun seen = SetThroughShare(dir, {"allinfo MAIL9.DAT"});
    if (seen.status == kCannotStart) GTEST_SKIP() << seen.output;
    ASSERT_EQ(seen.status, 0) << c.value << ": " << seen.output;
    EXPECT_NE(seen.output.find(std::string("attributes: ") + c.shown + "\n"), std::string::npos)
        << "'" << c.value << "': " << seen.output;
    dir.SetTime("MAIL9.DAT", NoonDaysAgo(100));

    const RunResult run = dir.Run();
    EXPECT_EQ(run.status, 1) << "'" << c.value << "'";
    EXPECT_EQ(run.out, kBanner + "Analyzing Mail Files : 2 \r\n\r\n" + c.report + "\r\n")
        << "'" << c.value << "'";
    EXPECT_EQ(run.err, c.err) << "'" << c.value << "'";
    EXPECT_EQ(dir.Read("MAIL9.DAT"), "mail its owner marked\r\n") << "'" << c.value << "'";
  }
}

// An old mail file that the run's account may not read keeps its
// attributes from it: the run cannot tell whether a client marked it to
// keep, and stops rather than take it for an ordinary file. A young one is
// never asked.
TEST(DosAttributes, AnOldFileWhoseAttributesTheRunMayNotRead) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
  ScratchDir::RunOptions options;
  if (geteuid() == 0) {
    // Root reads every file; the run is made as an account that may write
    // the directory but not read the files, which stay root's.
    if (!OnPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT"}) {
      ASSERT_EQ(chmod(dir.At(name).c_str(), 0600), 0);
    }
    options.wrapper = kAsNobody;
  } else {
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT"}) {
      ASSERT_EQ(chmod(dir.At(name).c_str(), 0200), 0);
    }
  }
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner +
                         "Analyzing Mail Files : 2 \r\n\r\n"
                         "Path/File access error in module TIDEWELL at address 2C20:0058\r\n");
  EXPECT_EQ(run.err, "tidewell: MAIL1.DAT: cannot be looked at, not removed (Permission denied)\n");
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(
      MaskClock(dir.Read("TideWell.Log")),
      BlockStart("30 (default)") +
          expected::StoppedLine("MAIL1.DAT: cannot be looked at, not removed (Permission denied)"));
}

}  // namespace
}  // namespace tidewell::testing
