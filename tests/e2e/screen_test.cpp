// The screen of the real binary, write by write: each line of -v and of a
// preview goes out whole, a run that deletes writes each file's line before
// its next removal, and a stop, by a failure or a signal, leaves on
// standard output every line the run had made, in order with standard
// error. strace shows the writes and makes the failures.
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

const std::string kPreviewFirstLine =
    "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n";

// The bytes of each write to standard output, in order, from a trace made
// with -e trace=write -xx and room for every byte (-s).
std::vector<std::string> WritesToStdout(const std::string& trace) {
  static const std::regex kWrite(R"re(write\(1, "((?:\\x[0-9a-f]{2})*)", \d+\)\s+=\s+\d+)re");
  std::vector<std::string> writes;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, kWrite)) continue;
    std::string bytes;
    const std::string hex = match[1];
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
      bytes += static_cast<char>(std::stoi(hex.substr(i + 2, 2), nullptr, 16));
    }
    writes.push_back(bytes);
  }
  return writes;
}

std::string WouldDelete(const std::string& name, int days) {
  return "Would delete " + name + ", " + std::to_string(days) + " days old\r\n";
}

// Every -v and preview line in one write, and a write that holds one holds
// whole lines only; off a terminal a run's -v lines, which copy what the
// log already holds, go out together, as a preview's do.
TEST(Screen, EachDeletionAndPreviewLineGoesOutWhole) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  static const struct {
    const char* option;
    const char* marker;      // what each of the file lines holds
    size_t writes_of_lines;  // how many writes hold them
  } kCases[] = {
      {"-v", expected::kKilledLabel.c_str(), 1},
      {"-n", "Would delete ", 1},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ScratchDir elsewhere;
    for (int i = 1; i <= 5; ++i) dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 90 + i);
    dir.WriteDatedDaysAgo("MAIL6.DAT", 3);
    const std::string trace = elsewhere.At("trace");
    ScratchDir::RunOptions traced = UnderStrace(trace, {"-e", "trace=write", "-xx", "-s", "65536"});
    traced.arguments = {c.option};
    const RunResult run = dir.Run(traced);
    ASSERT_EQ(run.status, 0) << c.option << ": " << run.err;

    const std::vector<std::string> writes = WritesToStdout(ReadWholeFile(trace));
    std::string joined;
    size_t holding = 0;
    for (const std::string& bytes : writes) {
      if (bytes.find(c.marker) != std::string::npos) {
        ++holding;
        EXPECT_TRUE(joined.empty() || joined.ends_with("\r\n")) << c.option << ": " << bytes;
        EXPECT_TRUE(bytes.ends_with("\r\n")) << c.option << ": " << bytes;
      }
      joined += bytes;
    }
    EXPECT_EQ(joined, run.out) << c.option;
    EXPECT_EQ(holding, c.writes_of_lines) << c.option << ":\n" << run.out;
    size_t lines = 0;
    for (size_t at = 0; (at = run.out.find(c.marker, at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u) << c.option;
  }
}

// A run stopped by a failure mid-pass has shown, with -v, the line of
// every file it deleted, in order, and no other, before its report; a
// preview that stops has shown every line it made before the report, and
// the report and standard error's line in their order (2>&1).
TEST(Screen, AStopMidPassHasToldEveryLineBeforeIt) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  {
    ScratchDir dir;
    for (int i = 1; i <= 4; ++i) dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 100);
    // The third removal (its move into the holding place) is refused.
    ScratchDir::RunOptions options =
        UnderStrace("/dev/null", {"-e", "inject=renameat2:error=EACCES:when=3"});
    options.arguments = {"-v"};
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out,
              expected::kBanner + "Analyzing Mail Files : 4 \r\n" + Killed("MAIL1.DAT", 100) +
                  Killed("MAIL2.DAT", 100) +
                  "\r\nPath/File access error in module TIDEWELL at address 2C20:009E\r\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL3.DAT", "MAIL4.DAT", "TideWell.Log"}));
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              BlockStart("30 (default)") + Killed("MAIL1.DAT", 100) + Killed("MAIL2.DAT", 100) +
                  expected::StoppedLine(
                      "MAIL3.DAT: cannot be removed, access denied (Path/File access error)"));
  }
  {
    ScratchDir dir;
    for (int i = 1; i <= 4; ++i) dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 100);
    // A read-only mail file stops the preview as it would stop a run.
    ASSERT_EQ(chmod(dir.At("MAIL3.DAT").c_str(), 0444), 0);
    ScratchDir::RunOptions options;
    options.wrapper = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
    options.arguments = {"-n"};
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1);
    const std::string before = kPreviewFirstLine + expected::kBanner +
                               "Analyzing Mail Files : 4 \r\n" + WouldDelete("MAIL1.DAT", 100) +
                               WouldDelete("MAIL2.DAT", 100) + "\r\nPath/File access error";
    EXPECT_EQ(run.out.substr(0, before.size()), before) << run.out;
    const size_t report = run.out.find("Path/File access error");
    const size_t told = run.out.find("tidewell: MAIL3.DAT:");
    const size_t block = run.out.find("The log would get:");
    EXPECT_LT(report, told) << run.out;
    EXPECT_LT(told, block) << run.out;
    EXPECT_NE(block, std::string::npos) << run.out;
    EXPECT_EQ(dir.Names().size(), 4u);
  }
}

// A preview's lines may wait a screenful off a terminal, but a signal that
// ends it lets them out first: what it had shown before the signal is on
// standard output, whole lines of the preview's own in order.
TEST(Screen, APreviewEndedBySignalHasShownItsLinesBeforeIt) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  for (int i = 1; i <= 6; ++i) dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 100);
  std::string whole = kPreviewFirstLine + expected::kBanner + "Analyzing Mail Files : 6 \r\n";
  for (int i = 1; i <= 6; ++i) whole += WouldDelete("MAIL" + std::to_string(i) + ".DAT", 100);
  // The preview's look at each file takes the directory's lock and lets it
  // go: the fifth flock is the third file's look.
  ScratchDir::RunOptions options =
      UnderStrace("/dev/null", {"-e", "inject=flock:signal=SIGTERM:when=5"});
  options.arguments = {"-n"};
  const RunResult run = dir.Run(options);
  EXPECT_NE(run.status, 0);
  ASSERT_GE(run.out.size(), 1u);
  EXPECT_EQ(whole.substr(0, run.out.size()), run.out);
  EXPECT_TRUE(run.out.ends_with(WouldDelete("MAIL2.DAT", 100)) ||
              run.out.ends_with(WouldDelete("MAIL3.DAT", 100)))
      << run.out;
  EXPECT_EQ(run.out.find("Finis"), std::string::npos);
}

}  // namespace
}  // namespace tidewell::testing
