// Runs of the real binary in fresh temporary directories, comparing the
// exact bytes of the screen and the log and the exit status.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "expected_log.h"
#include "expected_texts.h"

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

// Pins down when the program deletes a mail file, what it logs and where it stops. Each test makes
// its own ScratchDir, plants what it needs there, calls Run and holds the result against text
// built by Screen, Block, Killed and their kin. Those builders work from ages in days, so planting
// by age and expecting by age meet at noon of the same day. Logs compared whole go through
// MaskClock first, because their clock lines differ from run to run. Files have to be planted,
// dated and given their mode before Run, which judges the directory as it finds it.
const std::string& kBanner = expected::kBanner;

TEST(EndToEnd, AnEmptyDirectory) {
  ScratchDir dir;
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Screen(0));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), Block("30 (default)", "", 0, 0));
  // The clock lines carry today's date.
  const std::string today = ListedDate(NoonDaysAgo(0));
  // The text "* TideWell Runtime : " takes 21 characters, so the ten from offset 21 are the date
  // that MaskClock would hide.
  EXPECT_EQ(dir.Read("TideWell.Log").substr(21, 10), today);
}

TEST(EndToEnd, ACommandTailTooLargeStopsAfterTheBanner) {
  ScratchDir dir;
  // 3000000000 is above 2147483647, the largest signed 32-bit value.
  const RunResult run = dir.Run({"3000000000"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "\r\nOverflow in module TIDEWELL at address 1A04:0208\r\n");
  // No log at all means the argument is judged before the log is created.
  EXPECT_FALSE(dir.Exists("TideWell.Log"));
}

TEST(EndToEnd, RetentionBoundariesAndWhatIsNeverTouched) {
  // A file goes once its age reaches the retention: with 30, age 29 stays and age 30 goes. 0.4
  // counts as 0, so today's file goes too, while the one of age -1, dated tomorrow, stays.
  static const struct {
    std::vector<std::string> arguments;
    std::string retention;
    std::set<int> gone;  // ages of the mail files that go
  } kCases[] = {
      {{}, "30 (default)", {30, 31, 44, 45, 400}},
      {{"45"}, "45 (from commandline)", {45, 400}},
      {{"0.4"}, "0 (from commandline)", {0, 29, 30, 31, 44, 45, 400}},
  };
  const int kAges[] = {-1, 0, 29, 30, 31, 44, 45, 400};
  for (const auto& c : kCases) {
    ScratchDir dir;
    for (int age : kAges) {
      // Age -1 borrows the number 99, which no other age uses, to keep a minus sign out of the
      // name.
      dir.WriteDatedDaysAgo("MAIL" + std::to_string(age < 0 ? 99 : age) + ".DAT", age);
    }
    for (const char* name :
         {"MAILX.TXT", "XMAIL.DAT", "MAILBOXES.DAT", "mail box.dat", ".MAIL1.DAT", "MAIL.DATA"}) {
      // At 400 days these are past every retention in the table, so only their names can save
      // them.
      dir.WriteDatedDaysAgo(name, 400);
    }
    const std::vector<std::string> others = {".MAIL1.DAT", "MAIL.DATA", "MAILBOXES.DAT",
                                             "MAILX.TXT",  "XMAIL.DAT", "mail box.dat"};

    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, 0) << c.retention;
    // Eight of the fourteen planted files count as mail; the six others must not show up in the
    // number.
    EXPECT_EQ(run.out, Screen(8)) << c.retention;

    std::string deletions;
    std::set<std::string> left(others.begin(), others.end());
    left.insert("TideWell.Log");
    // Listed in byte order of the names.
    std::map<std::string, int> by_name;
    // The map sorts by name, not by age: MAIL400.DAT comes after MAIL31.DAT and before MAIL44.DAT,
    // and the deletion lines must follow that order.
    for (int age : kAges) by_name["MAIL" + std::to_string(age < 0 ? 99 : age) + ".DAT"] = age;
    for (const auto& [name, age] : by_name) {
      if (c.gone.count(age) != 0) {
        deletions += Killed(name, age);
      } else {
        left.insert(name);
      }
    }
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              Block(c.retention, deletions, static_cast<int>(c.gone.size()), 8))
        << c.retention;
    const std::vector<std::string> names = dir.Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), left) << c.retention;
  }
}

TEST(EndToEnd, LastCenturyFilesNameWidthsAndLinks) {
  ScratchDir dir;
  // Holds the link's target outside the pruned directory, so that its survival can be checked
  // separately.
  ScratchDir elsewhere;
  dir.Write("MAIL12.DAT", "x");
  // tm_year counts from 1900 and tm_mon from 0, so these fields mean noon on 7 March 1995. The -1
  // in tm_isdst leaves it to mktime to find out whether summer time applied.
  struct tm march {};
  march.tm_year = 95;
  march.tm_mon = 2;
  march.tm_mday = 7;
  march.tm_hour = 12;
  march.tm_isdst = -1;
  const time_t in_1995 = mktime(&march);
  dir.SetTime("MAIL12.DAT", in_1995);
  dir.WriteDatedDaysAgo("MAIL1234.DAT", 60);
  dir.WriteDatedDaysAgo("MAIL.DAT", 60);
  dir.WriteDatedDaysAgo("mail8.dat", 60);
  elsewhere.Write("TARGET", "keep");
  ASSERT_EQ(symlink(elsewhere.At("TARGET").c_str(), dir.At("MAIL5.DAT").c_str()), 0);
  dir.SetTime("MAIL5.DAT", NoonDaysAgo(60));

  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Screen(5));
  // Half a day is added to round to the nearest day, since a clock change can leave two noons an
  // hour off a whole number of days. Ten days less an hour is 860400 seconds: plain division gives
  // 9, with 43200 added it gives 10.
  const int age_1995 = static_cast<int>((NoonDaysAgo(0) - in_1995 + 43200) / 86400);
  // Byte order puts the dot before digits and capitals before small letters, hence MAIL.DAT first
  // and mail8.dat last. The 1995 date is spelled out, with a two-digit year.
  EXPECT_EQ(
      MaskClock(dir.Read("TideWell.Log")),
      Block("30 (default)",
            Killed("MAIL.DAT", 60) + expected::KilledLine("MAIL12.DAT", "03-07-95", age_1995) +
                Killed("MAIL1234.DAT", 60) + Killed("MAIL5.DAT", 60) + Killed("mail8.dat", 60),
            5, 5));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TideWell.Log"});
  EXPECT_EQ(elsewhere.Read("TARGET"), "keep");
}

TEST(EndToEnd, AnExistingLogKeepsEveryByteAndGetsTheNextBlock) {
  ScratchDir dir;
  // The high bytes here are not valid UTF-8, so the log has to be carried over as plain bytes.
  const std::string earlier = "earlier run\r\n\xC4[\xFE]\r\n";
  dir.Write("TideWell.Log", earlier);
  ASSERT_EQ(dir.Run().status, 0);
  ASSERT_EQ(dir.Run({"14"}).status, 0);
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            earlier + Block("30 (default)", "", 0, 0) + Block("14 (from commandline)", "", 0, 0));
}

TEST(EndToEnd, ADosLogInCapitalsIsAppendedTo) {
  ScratchDir dir;
  // 0x1A is the DOS end-of-file mark. The expected log lacks it: the new block takes its place, as
  // text after it would be lost to DOS readers.
  dir.Write("TIDEWELL.LOG", "old\r\n\x1A");
  ASSERT_EQ(dir.Run().status, 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TIDEWELL.LOG"});
  EXPECT_EQ(MaskClock(dir.Read("TIDEWELL.LOG")), "old\r\n" + Block("30 (default)", "", 0, 0));
}

TEST(EndToEnd, LogsThatCannotBeWritten) {
  static const struct {
    const char* what;
    const char* report;
  } kCases[] = {
      {"read-only", "Path/File access error in module TIDEWELL at address 2B10:0030"},
      {"directory", "Path/File access error in module TIDEWELL at address 2B10:0030"},
      {"full disk", "Disk full in module TIDEWELL at address 2B10:0150"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    // A std::string makes the comparisons below compare text, not pointers.
    const std::string what = c.what;
    ScratchDir::RunOptions options;
    if (what == "read-only") {
      dir.Write("TideWell.Log", "kept\r\n");
      ASSERT_EQ(chmod(dir.At("TideWell.Log").c_str(), 0444), 0);
    } else if (what == "directory") {
      ASSERT_EQ(mkdir(dir.At("TideWell.Log").c_str(), 0755), 0);
    } else {
      // No room for a single byte more than the log already holds.
      dir.Write("TideWell.Log", "kept\r\n");
      // "kept\r\n" is exactly six bytes.
      options.file_size_limit = 6;
    }
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.what;
    // The report follows the banner with no count line between, so the log is opened before any
    // count is shown.
    EXPECT_EQ(run.out, kBanner + "\r\n" + c.report + "\r\n") << c.what;
    // Nothing is pruned when the run cannot be logged.
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
    if (what != "directory") {
      EXPECT_EQ(dir.Read("TideWell.Log"), "kept\r\n") << c.what;
    }
  }
}

TEST(EndToEnd, FilesTheDeleteCannotTakeStopTheRun) {
  static const struct {
    const char* what;
    const char* report;
    const char* told;  // on standard error, and as the block's last line
  } kCases[] = {
      {"read-only", "Path/File access error in module TIDEWELL at address 2C20:009E",
       "MAIL9.DAT: read-only, not removed (Path/File access error)"},
      {"subdirectory", "File not found in module TIDEWELL at address 2C20:0058",
       "MAIL9.DAT: is a directory, not removed (File not found)"},
      {"fifo", "File not found in module TIDEWELL at address 2C20:0058",
       "MAIL9.DAT: is not a regular file (a FIFO, device or socket), not removed (File not "
       "found)"},
      // Opened for the claim without a look by name first, where no device
      // can be planted: the open is refused (ENXIO), and the socket is
      // refused as the FIFO is.
      {"socket", "File not found in module TIDEWELL at address 2C20:0058",
       "MAIL9.DAT: is not a regular file (a FIFO, device or socket), not removed (File not "
       "found)"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    // MAIL1.DAT sorts before MAIL9.DAT, so it is deleted and logged before the run reaches the
    // file that stops it.
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    const std::string what = c.what;
    int socket_fd = -1;
    if (what == "socket") {
      socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(socket_fd, 0);
      struct sockaddr_un address {};
      address.sun_family = AF_UNIX;
      const std::string path = dir.At("MAIL9.DAT");
      // Strictly less leaves room for the terminating null, which the copy below includes.
      ASSERT_LT(path.size(), sizeof address.sun_path) << path;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      // Binding is what creates the socket's file, so its time can be set only afterwards.
      ASSERT_EQ(bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      dir.SetTime("MAIL9.DAT", NoonDaysAgo(100));
    } else if (what == "read-only") {
      dir.WriteDatedDaysAgo("MAIL9.DAT", 100);
      // POSIX unlink asks for write permission on the directory, not on the file, so this refusal
      // has to come from the program itself.
      ASSERT_EQ(chmod(dir.At("MAIL9.DAT").c_str(), 0444), 0);
    } else if (what == "subdirectory") {
      ASSERT_EQ(mkdir(dir.At("MAIL9.DAT").c_str(), 0755), 0);
      dir.SetTime("MAIL9.DAT", NoonDaysAgo(100));
    } else {
      ASSERT_EQ(mkfifo(dir.At("MAIL9.DAT").c_str(), 0644), 0);
      dir.SetTime("MAIL9.DAT", NoonDaysAgo(100));
    }
    const RunResult run = dir.Run();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, kBanner + "Analyzing Mail Files : 2 \r\n\r\n" + c.report + "\r\n") << c.what;
    EXPECT_EQ(run.err, "tidewell: " + std::string(c.told) + "\n") << c.what;
    EXPECT_TRUE(dir.Exists("MAIL9.DAT")) << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    // A stopped block has neither a total line nor a closing clock line, but the deletion already
    // made stays on record.
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              BlockStart("30 (default)") + Killed("MAIL1.DAT", 100) + expected::StoppedLine(c.told))
        << c.what;
    if (socket_fd >= 0) close(socket_fd);
  }
}

TEST(EndToEnd, ASubdirectoryIsListedWithSizeZeroAndKeptWhenYoung) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.At("MAIL9.DAT").c_str(), 0755), 0);
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 0);
  // A directory made just now is younger than 30 days, so it is counted but never comes up for
  // deletion, where an old one would stop the run.
  EXPECT_EQ(run.out, Screen(1));
}

TEST(EndToEnd, FourHundredMailFilesAreAllListedAndPruned) {
  ScratchDir dir;
  // 31 days is just past the default retention of 30, so all 400 must go.
  for (int i = 0; i < 400; ++i) dir.WriteDatedDaysAgo("MAIL" + std::to_string(i) + ".DAT", 31);
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Screen(400));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TideWell.Log"});
  EXPECT_NE(dir.Read("TideWell.Log").find(expected::TotalLine(400, 400)), std::string::npos);
}

// GNU find counts whole days from the start of today; with every file at
// noon both must pick exactly the same files for every retention.
TEST(EndToEnd, AgesAgreeWithGnuFind) {
  // A fixed seed makes the generator give the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> age(0, 3000);
  for (int retention : {1, 7, 30, 365}) {
    ScratchDir dir;
    std::set<std::string> expected_gone;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "MAIL" + std::to_string(i) + ".DAT";
      dir.WriteDatedDaysAgo(name, age(random));
    }
    // In find, +N means more than N whole days, so a retention of 30 asks for +29, which is 30
    // days or more. The name test ignores case, as the program does.
    const std::string command = "cd '" + dir.path() +
                                "' && find . -maxdepth 1 -daystart -iname 'MAIL*.DAT' -mtime +" +
                                std::to_string(retention - 1) + " -printf '%f\\n'";
    // find has to look first, because the run deletes the very files it would list.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    while (fgets(line, sizeof line, pipe) != nullptr) {
      std::string name = line;
      // fgets keeps the newline, which is not part of the name.
      name.pop_back();
      expected_gone.insert(name);
    }
    // A failed find could leave the list short, so its exit status is checked before the list is
    // used.
    ASSERT_EQ(pclose(pipe), 0);

    const std::vector<std::string> before = dir.Names();
    ASSERT_EQ(dir.Run({std::to_string(retention)}).status, 0);
    const std::vector<std::string> after = dir.Names();
    std::set<std::string> gone(before.begin(), before.end());
    // What was there before, less what is there after, is what went. The new log appears only in
    // the second list, and erasing a name the set lacks does nothing.
    for (const std::string& name : after) gone.erase(name);
    EXPECT_EQ(gone, expected_gone) << retention;
  }
}

}  // namespace
}  // namespace tidewell::testing
