// The real binary as a scheduler runs it: failures told on standard error
// when nobody watches the screen, and the screen's text in the encoding of
// the locale.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "expected_texts.h"
#include "version.h"

namespace tidewell::testing {
namespace {

TEST(Scheduled, AFailureUnderDevNullIsToldOnStandardError) {
  static const struct {
    // More than a label: the comparisons below pick a row's setup by this text. A row that matches
    // none, such as "suffix", runs in an empty directory on its arguments alone, so renaming a
    // setup row here without its branch takes its setup away.
    const char* what;
    std::vector<std::string> arguments;
    const char* error_line;
  } kCases[] = {
      {"directory named like mail", {}, "tidewell: MAIL99.DAT: is a directory, not removed (File not found)\n"},
      {"read-only mail file", {}, "tidewell: MAIL99.DAT: read-only, not removed (Path/File access error)\n"},
      {"read-only log", {}, "tidewell: TideWell.Log: read-only, cannot append (Path/File access error)\n"},
      {"linked log", {}, "tidewell: TideWell.Log: is a symbolic link, not followed (Path/File access error)\n"},
      {"retention too large", {"3000000000"},
       "tidewell: command line \"3000000000\": retention out of range (Overflow)\n"},
      {"number too large", {"1E999"}, "tidewell: command line \"1E999\": number too large (Overflow)\n"},
      {"suffix", {"1.5%"},
       "tidewell: command line \"1.5%\": the number does not fit the type that its \"%\" asks "
       "for (Type mismatch)\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    const std::string what = c.what;
    if (what == "directory named like mail") {
      ASSERT_EQ(mkdir(dir.At("MAIL99.DAT").c_str(), 0755), 0);
      // 100 days is well past the default retention of 30, so the entry is due and the run gets as
      // far as refusing it.
      dir.SetTime("MAIL99.DAT", NoonDaysAgo(100));
    } else if (what == "read-only mail file") {
      dir.WriteDatedDaysAgo("MAIL99.DAT", 100);
      // Unlinking on POSIX asks for write permission on the directory, not on the file, so the
      // refusal this row expects has to come from the run's own look at the mode.
      ASSERT_EQ(chmod(dir.At("MAIL99.DAT").c_str(), 0444), 0);
    } else if (what == "read-only log") {
      dir.Write("TideWell.Log");
      ASSERT_EQ(chmod(dir.At("TideWell.Log").c_str(), 0444), 0);
    } else if (what == "linked log") {
      // The target exists and can be read by all accounts, so it is the link itself that is
      // refused, not a dangling name.
      ASSERT_EQ(symlink("/etc/passwd", dir.At("TideWell.Log").c_str()), 0);
    }
    ScratchDir::RunOptions options;
    options.arguments = c.arguments;
    options.stdout_to_null = true;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.what;
    // The whole of standard error is compared, so a second line or a changed word fails the row
    // too.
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
    // Picks the error the write meets: /dev/full answers with "No space left on device", a pipe
    // without a reader with "Broken pipe".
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
      // A write here also raises SIGPIPE, which by default would kill the process. The rows expect
      // an ordinary exit status, 1 or 0, so they hold only while the run ignores that signal.
      options.stdout_to_closed_pipe = true;
    } else {
      options.stdout_to = "/dev/full";
    }
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.err, c.error_line) << c.what;
    // The flag doubles as the expectation: a dry run keeps the mail file and makes no log, a real
    // run removes the one and writes the other, even with its screen lost.
    EXPECT_EQ(dir.Exists("MAIL1.DAT"), c.dry_run) << c.what;
    EXPECT_EQ(dir.Exists("TideWell.Log"), !c.dry_run) << c.what;
  }
}

// A time zone the C library cannot read would age every file in UTC, hours
// off: the run stops before anything is done, naming the zone.
TEST(Scheduled, ATimeZoneThatCannotBeReadStopsTheRun) {
  ScratchDir zones;
  // These 63 bytes are more than the 44 of a zone file's header, so the file cannot be turned down
  // for its length; its content has to give it away.
  zones.Write("Broken", "this is no zone file, though it is long enough for one's header");
  static const struct {
    // The last three values need no zone file: "AEST-10" carries its own offset, ten hours east of
    // UTC as POSIX counts west as positive, "UTC0" likewise has offset zero, and an empty TZ means
    // UTC.
    std::string tz;
    bool with_own_zones;  // TZDIR set to the test's own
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
      {"AEST-10", false, ""},
      {"", false, ""},
      {"UTC0", false, ""},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    ScratchDir::RunOptions options;
    options.environment = {{"TZ", c.tz}};
    // Appended after the assignment above, which would otherwise wipe it out.
    if (c.with_own_zones) options.environment.emplace_back("TZDIR", zones.path());
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.err, c.error_line) << c.tz;
    if (*c.error_line != '\0') {
      EXPECT_EQ(run.status, 1) << c.tz;
      // Not even the banner is out, so the zone is checked before the run's first screen line as
      // well as before its log and its deletes.
      EXPECT_EQ(run.out, "") << c.tz;
      EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.tz;
      EXPECT_FALSE(dir.Exists("TideWell.Log")) << c.tz;
    } else {
      EXPECT_EQ(run.status, 0) << c.tz;
      // At 100 days against a limit of 30, a few hours' difference between zones cannot change the
      // verdict.
      EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.tz;
    }
  }
}

// The counterpart of the failure table: with the screen discarded in the same way, a run that does
// remove a file leaves a scheduler nothing to report.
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
    // LC_ALL outranks LC_CTYPE, which outranks LANG, and an empty value counts as unset. In the
    // last row LC_CTYPE "C" therefore beats LANG "C.UTF-8", and the alpha stays the single byte
    // E0.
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
    // The rows have no name of their own, so the printed variables tell them apart in a failure.
    const std::string what = ::testing::PrintToString(c.environment);
    ScratchDir dir;
    ScratchDir::RunOptions options;
    options.environment = c.environment;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 0) << what;
    const std::string eol = c.eol;
    // The directory holds no mail, hence the count of 0. The line end varies along with the alpha,
    // so both are put in from the row.
    EXPECT_EQ(run.out, eol + "Tidewell .099-(" + c.alpha +
                           ") Brix Character Mail Packing Facilities" + eol +
                           "K.Mirt 09 Sep 1995 " + eol + eol +
                           "Analyzing Mail Files : 0 " + eol + "Finis" + eol)
        << what;
    const std::string log = dir.Read("TideWell.Log");
    // Only the tail is compared, as lines further up carry clock times. The expected bytes are the
    // same in all rows, whatever the locale did to the screen.
    EXPECT_EQ(log.substr(log.size() - expected::kSeparatorLine.size()), expected::kSeparatorLine)
        << what;

    // The row's environment stays in the options, so the version text is tried under the same
    // locale.
    options.arguments = {"--version"};
    // Here the alpha follows the locale but the line ends do not: the first two lines end in a
    // bare LF even in rows whose screen has CR LF. TIDEWELL_VERSION must be a string literal,
    // since it is joined to its neighbours at compile time.
    EXPECT_EQ(dir.Run(options).out, "tidewell " TIDEWELL_VERSION "\nTidewell .099-(" +
                                        std::string(c.alpha) +
                                        ") Brix Character Mail Packing Facilities\n" +
                                        ConfinementLineHere() + expected::kCopyrightLines)
        << what;
  }
}

}  // namespace
}  // namespace tidewell::testing
