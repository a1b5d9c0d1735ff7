// The real binary in a mail directory that other accounts can write: what
// they plant under the log's name, a second run at the same time, a log
// that cannot take a whole line, closed standard descriptors and file dates
// far in the future. Run as root, as cron runs it, these are the attacks.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;

time_t NoonOn(int year, int month, int day) {
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

// Makes a node that stands for a terminal: a device with the numbers of a
// fresh pseudo-terminal's slave. False where the test may not make devices.
bool PlantTerminalDevice(const std::string& path, int& master) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  struct stat st {};
  if (stat(ptsname(master), &st) != 0) return false;
  return mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) == 0;
}

bool PlantSocket(const std::string& path, int& fd) {
  fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(SharedDirectory, WhatIsPlantedUnderTheLogsNameIsNeverOpened) {
  static const struct {
    const char* what;
    const char* name;  // what stands under a name of the log
  } kCases[] = {
      {"link to a file of root's", "TideWell.Log"},
      {"dangling link", "TideWell.Log"},
      {"link in capitals", "TIDEWELL.LOG"},
      {"link in mixed case", "TideWELL.log"},
      {"fifo", "TideWell.Log"},
      {"terminal device", "TideWell.Log"},
      {"socket", "TideWell.Log"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ScratchDir elsewhere;
    const std::string what = c.what;
    const std::string secret =
        "root's own\r\n\x1A"
        "after the mark\r\n";
    elsewhere.Write("secret", secret);
    ASSERT_EQ(chmod(elsewhere.At("secret").c_str(), 0640), 0);
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const std::string planted = dir.At(c.name);
    int held = -1;
    if (what == "dangling link") {
      ASSERT_EQ(symlink(elsewhere.At("nologin").c_str(), planted.c_str()), 0);
    } else if (what.rfind("link", 0) == 0) {
      ASSERT_EQ(symlink(elsewhere.At("secret").c_str(), planted.c_str()), 0);
    } else if (what == "fifo") {
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
    } else if (what == "terminal device") {
      if (!PlantTerminalDevice(planted, held)) {
        std::cerr << "cannot make a device node here; case skipped\n";
        if (held >= 0) close(held);
        continue;
      }
    } else {
      ASSERT_TRUE(PlantSocket(planted, held)) << c.what;
    }

    const RunResult run = dir.Run();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out,
              kBanner + "\r\nPath/File access error in module TIDEWELL at address 2B10:0030\r\n")
        << c.what;
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_EQ(elsewhere.Read("secret"), secret) << c.what;
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"secret"}) << c.what;
    EXPECT_FALSE(dir.Exists("TideWell.Log") && std::string(c.name) != "TideWell.Log")
        << c.what << ": a log was made beside the planted one";
    if (held >= 0) close(held);
  }
}

TEST(SharedDirectory, ALogHeldByAnotherProcessStopsTheRunBeforeAnything) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.Write("TideWell.Log", "earlier\r\n\x1A");
  const int held = open(dir.At("TideWell.Log").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const RunResult run = dir.Run();
  close(held);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "\r\nPermission denied in module TIDEWELL at address 2B10:0030\r\n");
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  // Not even the end-of-file mark was cut.
  EXPECT_EQ(dir.Read("TideWell.Log"), "earlier\r\n\x1A");
}

TEST(SharedDirectory, OfTwoRunsAtOnceTheSecondStopsAtTheOpen) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
  // The first run opens the log, writes its first two lines, and then waits
  // to print its count in a pipe that the test does not read yet.
  const std::string before_count = kBanner + "Analyzing Mail Files :";
  ScratchDir::Started first = dir.Start({}, before_count.size());
  const auto lines_in_log = [&dir] {
    const std::string log = dir.Read("TideWell.Log");
    return std::count(log.begin(), log.end(), '\n');
  };
  // Up to 30 seconds, for a loaded machine.
  for (int i = 0; i < 30000 && lines_in_log() < 2; ++i) usleep(1000);
  ASSERT_EQ(MaskClock(dir.Read("TideWell.Log")), BlockStart("30 (default)"));

  const RunResult second = dir.Run();
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out,
            kBanner + "\r\nPermission denied in module TIDEWELL at address 2B10:0030\r\n");

  const RunResult finished = Finish(first);
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.out, Screen(2));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)", Killed("MAIL1.DAT", 100) + Killed("MAIL2.DAT", 100), 2, 2));
}

TEST(SharedDirectory, ALineTheDiskTakesOnlyPartOfIsCutBackOff) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  const std::string earlier = "earlier\r\n";
  dir.Write("TideWell.Log", earlier);
  // Room for the header and the retention line and five bytes more: the
  // deletion line goes in part, then the file-size limit stops it.
  const size_t header = expected::HeaderLine("12-22-2026 @ 03:00:00").size();
  const size_t retention = expected::RetentionLine("30 (default)").size();
  ScratchDir::RunOptions options;
  options.file_size_limit = static_cast<long>(earlier.size() + header + retention + 5);

  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner +
                         "Analyzing Mail Files : 1 \r\n"
                         "\r\nDisk full in module TIDEWELL at address 2B10:0150\r\n");
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), earlier + BlockStart("30 (default)"));

  // The next run's block starts on a line of its own.
  ASSERT_EQ(dir.Run().status, 0);
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            earlier + BlockStart("30 (default)") + Block("30 (default)", "", 0, 0));
}

TEST(SharedDirectory, ALogTornByAnEarlierCrashGetsItsLineEnded) {
  ScratchDir dir;
  const std::string torn = "earlier\r\n" + expected::kKilledLabel.substr(0, 5);
  dir.Write("TideWell.Log", torn);
  ASSERT_EQ(dir.Run().status, 0);
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), torn + "\r\n" + Block("30 (default)", "", 0, 0));
}

TEST(SharedDirectory, ClosedStandardDescriptorsNeverBecomeTheLog) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  ScratchDir::RunOptions options;
  options.close_stdin = true;
  options.close_stdout = true;
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 1));
}

TEST(SharedDirectory, FilesDatedAfterTodayStayAtEveryDate) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 1);
  dir.Write("MAIL2069.DAT");
  dir.SetTime("MAIL2069.DAT", NoonOn(2069, 9, 18));  // past the last day number
  dir.Write("MAIL2200.DAT");
  dir.SetTime("MAIL2200.DAT", NoonOn(2200, 1, 1));  // past what a DOS date holds
  // A retention that rounds to 0 takes every file dated today or before.
  const RunResult run = dir.Run({"0.4"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Screen(3));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"MAIL2069.DAT", "MAIL2200.DAT", "TideWell.Log"}));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("0 (from commandline)", Killed("MAIL1.DAT", 1), 1, 3));
}

}  // namespace
}  // namespace tidewell::testing
