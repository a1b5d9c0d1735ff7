// The real binary as a scheduler runs it: failures told on standard error
// when nobody watches the screen, and the screen's text in the encoding of
// the locale.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "version.h"

namespace tidewell::testing {
namespace {

TEST(Scheduled, AFailureUnderDevNullIsToldOnStandardError) {
  static const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* error_line;
  } kCases[] = {
      {"directory named like mail",
       {},
       "tidewell: MAIL99.DAT: is a directory, not removed (File not found)\n"},
      {"read-only mail file",
       {},
       "tidewell: MAIL99.DAT: read-only, not removed (Path/File access error)\n"},
      {"read-only log",
       {},
       "tidewell: TideWell.Log: read-only, cannot append (Path/File access error)\n"},
      {"linked log",
       {},
       "tidewell: TideWell.Log: is a symbolic link, not followed (Path/File access error)\n"},
      {"retention too large",
       {"3000000000"},
       "tidewell: command line \"3000000000\": retention out of range (Overflow)\n"},
      {"number too large",
       {"1E999"},
       "tidewell: command line \"1E999\": number too large (Overflow)\n"},
      {"suffix",
       {"1.5%"},
       "tidewell: command line \"1.5%\": the number does not fit the type that its \"%\" asks "
       "for (Type mismatch)\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    const std::string what = c.what;
    if (what == "directory named like mail") {
      ASSERT_EQ(mkdir(dir.At("MAIL99.DAT").c_str(), 0755), 0);
      dir.SetTime("MAIL99.DAT", NoonDaysAgo(100));
    } else if (what == "read-only mail file") {
      dir.WriteDatedDaysAgo("MAIL99.DAT", 100);
      ASSERT_EQ(chmod(dir.At("MAIL99.DAT").c_str(), 0444), 0);
    } else if (what == "read-only log") {
      dir.Write("TideWell.Log");
      ASSERT_EQ(chmod(dir.At("TideWell.Log").c_str(), 0444), 0);
    } else if (what == "linked log") {
      ASSERT_EQ(symlink("/etc/passwd", dir.At("TideWell.Log").c_str()), 0);
    }
    ScratchDir::RunOptions options;
    options.arguments = c.arguments;
    options.stdout_to_null = true;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.error_line) << c.what;
  }
}

// A dry run's preview is its whole job: one that cannot be written ends in
// failure, said on standard error. A real run does its work and ignores a
// screen that cannot be written, as before.
TEST(Scheduled, APreviewThatCannotBeWrittenFailsTheDryRun) {
  static const struct {
    const char* what;
    bool dry_run;
    bool closed_pipe;  // else /dev/full
    int status;
    const char* error_line;
  } kCases[] = {
      {"dry run to /dev/full", true, false, 1,
       "tidewell: standard output: the dry run's preview could not be written (No space left "
       "on device)\n"},
      {"dry run to a closed pipe", true, true, 1,
       "tidewell: standard output: the dry run's preview could not be written (Broken pipe)\n"},
      {"real run to /dev/full", false, false, 0, ""},
      {"real run to a closed pipe", false, true, 0, ""},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    ScratchDir::RunOptions options;
    if (c.dry_run) options.arguments = {"-n"};
    if (c.closed_pipe) {
      options.stdout_to_closed_pipe = true;
    } else {
      options.stdout_to = "/dev/full";
    }
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.err, c.error_line) << c.what;
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), c.dry_run) << c.what;
    EXPECT_EQ(dir.Exists("TideWell.Log"), !c.dry_run) << c.what;
  }
}

// A time zone the C library cannot read would age every file in UTC, hours
// off: the run stops before anything is done, naming the zone.
TEST(Scheduled, ATimeZoneThatCannotBeReadStopsTheRun) {
  ScratchDir zones;
  zones.Write("Broken", "this is no zone file, though it is long enough for one's header");
  static const struct {
    std::string tz;
    bool with_own_zones;     // TZDIR set to the test's own
    const char* error_line;  // "" for a run that goes ahead
  } kCases[] = {
      {"Australia/Brisbne", false,
       "tidewell: time zone 'Australia/Brisbne': cannot be read, nothing done (No such file or "
       "directory)\n"},
      {":Australia/Brisbne", false,
       "tidewell: time zone ':Australia/Brisbne': cannot be read, nothing done (No such file "
       "or directory)\n"},
      {"Broken", true,
       "tidewell: time zone 'Broken': cannot be read, nothing done (not a time zone file)\n"},
      {"/nowhere/Brisbane", false,
       "tidewell: time zone '/nowhere/Brisbane': cannot be read, nothing done (No such file "
       "or directory)\n"},
      {"AB3", false,
       "tidewell: time zone 'AB3': cannot be read, nothing done (No such file or directory)\n"},
      {"AEST-10", false, ""},
      {"", false, ""},
      {"UTC0", false, ""},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    ScratchDir::RunOptions options;
    options.environment = {{"TZ", c.tz}};
    if (c.with_own_zones) options.environment.emplace_back("TZDIR", zones.path());
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.err, c.error_line) << c.tz;
    if (*c.error_line != '\0') {
      EXPECT_EQ(run.status, 1) << c.tz;
      EXPECT_EQ(run.out, "") << c.tz;
      EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.tz;
      EXPECT_FALSE(dir.Exists("TideWell.Log")) << c.tz;
    } else {
      EXPECT_EQ(run.status, 0) << c.tz;
      EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.tz;
    }
  }
}

// A mail directory that its account may search but not list is entered
// all the same (-C): the run stops at the listing, where a run started in
// it stops, not at the way in.
TEST(Scheduled, ADirectoryThatMayBeSearchedButNotListedIsEntered) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.At("mail").c_str(), 0755), 0);
  dir.WriteDatedDaysAgo("mail/MAIL1.DAT", 100);
  dir.Write("mail/TideWell.Log");
  ScratchDir::RunOptions options;
  options.arguments = {"-C", "mail"};
  if (geteuid() == 0) {
    // Root reads every directory; the run is made as the account that
    // owns it.
    if (!OnPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    ASSERT_EQ(chown(dir.At("mail").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir.At("mail/TideWell.Log").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    options.wrapper = kAsNobody;
  }
  ASSERT_EQ(chmod(dir.At("mail").c_str(), 0311), 0);
  const RunResult run = dir.Run(options);
  ASSERT_EQ(chmod(dir.At("mail").c_str(), 0755), 0);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected::kBanner +
                         "Analyzing Mail Files :\r\n"
                         "Path/File access error in module TIDEWELL at address 2A08:0046\r\n");
  EXPECT_EQ(run.err, "tidewell: .: cannot be read (Permission denied)\n");
  EXPECT_TRUE(dir.Exists("mail/MAIL1.DAT"));
  EXPECT_EQ(
      MaskClock(dir.Read("mail/TideWell.Log")),
      BlockStart("30 (default)") + expected::StoppedLine(".: cannot be read (Permission denied)"));
}

// Started with standard error closed, the run gives it /dev/null before it
// opens anything: what -k tells of a file it leaves goes nowhere, and never
// into the log, which -C opens where the run's first directory was; the
// log has the file's own line alone.
TEST(Scheduled, WithStandardErrorClosedNothingMeantForItReachesTheLog) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.At("mail").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.At("mail/MAIL1.DAT").c_str(), 0755), 0);
  dir.SetTime("mail/MAIL1.DAT", NoonDaysAgo(100));
  dir.WriteDatedDaysAgo("mail/MAIL2.DAT", 100);
  ScratchDir::RunOptions options;
  options.arguments = {"-C", "mail", "-k"};
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>&-"};
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Screen(2));
  EXPECT_TRUE(dir.Exists("mail/MAIL1.DAT"));
  EXPECT_FALSE(dir.Exists("mail/MAIL2.DAT"));
  EXPECT_EQ(MaskClock(dir.Read("mail/TideWell.Log")),
            Block("30 (default)",
                  Left("MAIL1.DAT", 100, "is a directory, not removed (File not found)") +
                      Killed("MAIL2.DAT", 100),
                  1, 2));
}

// A signal that lands in the log's close (NFS, FUSE) leaves the descriptor
// closed on Linux: the run has ended as it would have, and says so.
TEST(Scheduled, AnInterruptedCloseIsNoFailure) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
  // Every close of the program's own, from the first after its directory
  // is opened: the loader's come before and are not the program's.
  ScratchDir out;
  ScratchDir::RunOptions traced = UnderStrace(out.At("trace"), {"-e", "trace=openat,close"});
  traced.arguments = {"-n"};
  ASSERT_EQ(dir.Run(traced).status, 0);
  const std::string trace = out.Read("trace");
  const int before = CallsBeforeTheRunsStart(trace, "close");
  ASSERT_GE(before, 0) << trace;
  const RunResult run = dir.Run(UnderStrace(
      "/dev/null", {"-e", "trace=close", "-e",
                    "inject=close:error=EINTR:when=" + std::to_string(before + 1) + "+"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Screen(2));
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("30 (default)", Killed("MAIL1.DAT", 100), 1, 2));
}

// Whatever stands under a mail file's or the log's name may have been put
// there by anyone who can write the directory: each open of one by name
// goes through no final link, never takes a terminal and never waits.
TEST(Scheduled, EveryOpenOfANameInTheDirectoryFollowsNoLink) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  ScratchDir out;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
  dir.Write("TideWell.Log");
  const RunResult run = dir.Run(UnderStrace(out.At("trace"), {"-e", "trace=openat"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  const std::string trace = out.Read("trace");
  int opens = 0;
  size_t start = 0;
  for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = trace.substr(start, end - start);
    if (line.find("\"MAIL1.DAT\"") == std::string::npos &&
        line.find("\"TideWell.Log\"") == std::string::npos) {
      continue;
    }
    ++opens;
    for (const char* flag : {"O_NOFOLLOW", "O_NOCTTY", "O_NONBLOCK"}) {
      EXPECT_NE(line.find(flag), std::string::npos) << flag << ": " << line;
    }
  }
  // The log's twice (read-only, to ask whether another program writes it,
  // then for appending) and the old mail file's once.
  EXPECT_EQ(opens, 3) << trace;
}

// The preview says each file's age in words: one day, or so many days.
TEST(Scheduled, APreviewSaysOneDayAndSoManyDays) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 1);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 2);
  const RunResult run = dir.Run({"-n", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Would delete MAIL1.DAT, 1 day old\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Would delete MAIL2.DAT, 2 days old\r\n"), std::string::npos) << run.out;
}

TEST(Scheduled, ANormalRunSaysNothingOnStandardError) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  ScratchDir::RunOptions options;
  options.stdout_to_null = true;
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Scheduled, TheScreenTextIsInTheLocalesEncodingAndTheLogStaysInCodePage437) {
  static const struct {
    std::vector<std::pair<std::string, std::string>> environment;
    const char* alpha;  // how the banner's alpha reaches standard output
    const char* eol;    // and a line end: LF in UTF-8, the text of this system
  } kCases[] = {
      {{{"LC_ALL", "C"}}, "\xE0", "\r\n"},
      {{{"LC_ALL", "POSIX"}}, "\xE0", "\r\n"},
      {{{"LC_ALL", "C.UTF-8"}}, "\xCE\xB1", "\n"},
      // Named but not installed: still a UTF-8 reader.
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "xx_YY.UTF-8"}}, "\xCE\xB1", "\n"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "xx_YY.utf8"}, {"LANG", "C"}}, "\xCE\xB1", "\n"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}, "\xE0", "\r\n"},
  };
  for (const auto& c : kCases) {
    const std::string what = ::testing::PrintToString(c.environment);
    ScratchDir dir;
    ScratchDir::RunOptions options;
    options.environment = c.environment;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 0) << what;
    const std::string eol = c.eol;
    EXPECT_EQ(run.out, eol + "Tidewell .099-(" + c.alpha +
                           ") Brix Character Mail Packing Facilities" + eol +
                           "K.Mirt 09 Sep 1995 " + eol + eol + "Analyzing Mail Files : 0 " + eol +
                           "Finis" + eol)
        << what;
    const std::string log = dir.Read("TideWell.Log");
    EXPECT_EQ(log.substr(log.size() - expected::kSeparatorLine.size()), expected::kSeparatorLine)
        << what;

    options.arguments = {"--version"};
    EXPECT_EQ(dir.Run(options).out,
              "tidewell " TIDEWELL_VERSION "\nTidewell .099-(" + std::string(c.alpha) +
                  ") Brix Character Mail Packing Facilities\n" + expected::kCopyrightLines)
        << what;
  }
}

}  // namespace
}  // namespace tidewell::testing
