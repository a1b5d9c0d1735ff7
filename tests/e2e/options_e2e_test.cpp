// The real binary and the command line an admin writes: a path where the
// days go, words and names that would drive the terminal, -C DIR in its
// forms, --keep-going past a file that cannot go, getopt_long's forms and
// messages, --help, --version and --dry-run wherever they stand, and the line
// ends of a UTF-8 screen.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/options.h"
#include "e2e/expected_runs.h"
#include "e2e/harness_run.h"
#include "e2e/mail_dir.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "version.h"

namespace tidewell::testing {
namespace {

// Runs the binary as a child on small mail directories and compares its exit status, its output
// and what it left on the disk. The cases stand in tables, and a case that may change its
// directory gets a new one. MailDir supplies the usual fixture and the checks that it is untouched
// or pruned, while tests that need other files fill a ScratchDir. Status 2 means a misused command
// line, and 1 a directory, file or number the run could not deal with. OnTerminal alone starts the
// binary by itself, since the cursor movement it looks for needs a terminal.
const std::string& kBanner = expected::kBanner;
// A log that ends at its end-of-file mark: a command that must not touch the
// log leaves the mark where it is.
const std::string kLogWithItsMark = "earlier\r\n\x1A";

TEST(CommandLineTraps, APathWhereTheDaysGoIsRefused) {
  // A real directory with an old mail file and a log, so a run that took the path for its target
  // would leave traces there.
  MailDir elsewhere;
  static const char kAdvice[] = " is not a number of days; to prune another directory use -C DIR\n";
  // The word at fault is the last of each case, which is how the expected message finds it. A path
  // is refused behind a valid number too, and whether or not it exists.
  const std::vector<std::vector<std::string>> kCases = {
      {elsewhere.dir.path()},   {"14", elsewhere.dir.path()}, {"./mail"},
      {"--", "/srv/brix/mail"}, {"-n", "/srv/brix/mail"},
  };
  for (const auto& words : kCases) {
    // The directory the binary starts in has a file 100 days old, which a fall back to 30 days
    // would delete.
    MailDir().ExpectNothingDone(words, 2, "tidewell: '" + words.back() + "'" + kAdvice);
  }
  elsewhere.ExpectUntouched("elsewhere");
}

// Outside a UTF-8 locale (cron's C locale) the bytes 80h to 9Fh of a name
// are control characters to a terminal, 9Bh its CSI: standard error and the
// lines the program adds to the screen escape them; the DOS screen's own
// lines stay byte for byte. In a UTF-8 locale they are letters.
TEST(CommandLineTraps, EightBitControlsOutsideAUtf8Locale) {
  // Byte 9Bh is octal 233, hence the escape in C and POSIX; in code page 437 it is the cent sign,
  // which UTF-8 writes C2 A2. The screen's line end changes with the locale as well: CR LF in the
  // first two, LF in the last.
  static const struct {
    const char* locale;
    const char* error_line;
    const char* would_delete;
    // Built from both forms of the name, the raw bytes and those shown.
    std::string preview_line;
  } kCases[] = {
      {"C", "tidewell: MAIL\\233.DAT: read-only, not removed (Path/File access error)\n",
       "Would delete MAIL\\233.DAT, 100 days old\r\n",
       expected::PreviewLines(expected::KilledLineStart("MAIL\x9B.DAT", "MAIL\\233.DAT"))},
      {"POSIX", "tidewell: MAIL\\233.DAT: read-only, not removed (Path/File access error)\n",
       "Would delete MAIL\\233.DAT, 100 days old\r\n",
       expected::PreviewLines(expected::KilledLineStart("MAIL\x9B.DAT", "MAIL\\233.DAT"))},
      {"C.UTF-8", "tidewell: MAIL\xC2\xA2.DAT: read-only, not removed (Path/File access error)\n",
       "Would delete MAIL\xC2\xA2.DAT, 100 days old\n",
       expected::PreviewLines(expected::KilledLineStart("MAIL\x9B.DAT", "MAIL\xC2\xA2.DAT"))},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL\x9B.DAT", 100);
    ScratchDir::RunOptions options;
    options.environment = {{"LC_ALL", c.locale}};
    options.arguments = {"-n"};
    const RunResult preview = dir.Run(options);
    EXPECT_EQ(preview.status, 0) << c.locale;
    EXPECT_NE(preview.out.find(c.would_delete), std::string::npos) << c.locale << preview.out;
    EXPECT_NE(preview.out.find(c.preview_line), std::string::npos) << c.locale << preview.out;
    // Made read-only after the preview, which has to list it as a file that would go. Unlinking
    // asks for write permission on the directory and not on the file, so the refusal is the
    // program's own rule.
    ASSERT_EQ(chmod(dir.At("MAIL\x9B.DAT").c_str(), 0444), 0);
    options.arguments = {};
    // Only standard error is compared now, and its form must follow the locale even with no screen
    // to look at.
    options.stdout_to_null = true;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.locale;
    EXPECT_EQ(run.err, c.error_line) << c.locale;
  }
}

// A word that names a directory here reads as no number, and would prune
// this directory with 30 days: it is refused as a path is. Letters that
// name nothing, or a file, still read as the number reading says.
TEST(CommandLineTraps, AWordThatNamesADirectoryHereIsRefused) {
  static const char kAdvice[] = " is not a number of days; to prune another directory use -C DIR\n";
  // None of these words has a slash, so the directory has to be asked what they name. With -C the
  // asking comes after entering: ".." is then seen from within sub. A second word counts too, even
  // behind a valid 14.
  const std::vector<std::vector<std::string>> kRefused = {
      {"."}, {".."}, {"sub"}, {"14", "."}, {"-n", "sub"}, {"--", ".."}, {"-C", "sub", ".."},
  };
  for (const auto& words : kRefused) {
    MailDir here;
    ASSERT_EQ(mkdir(here.dir.At("sub").c_str(), 0755), 0);
    // Gives the name "sub" a directory inside sub as well.
    ASSERT_EQ(mkdir(here.dir.At("sub/sub").c_str(), 0755), 0);
    here.ExpectNothingDone(words, 2, "tidewell: '" + words.back() + "'" + kAdvice);
  }
  // Here the run goes ahead: letters without a number give the default of 30 days, and a second
  // word that names nothing is passed over without a message.
  static const struct {
    std::vector<std::string> words;
    const char* retention;
  } kRead[] = {
      {{"abc"}, "30 (default)"},
      {{"MAIL2.DAT"}, "30 (default)"},
      {{"SUB"}, "30 (default)"},  // names nothing here: the names match in case
      {{"14", "sub2"}, "14 (from commandline)"},
  };
  for (const auto& c : kRead) {
    MailDir here;
    ASSERT_EQ(mkdir(here.dir.At("sub").c_str(), 0755), 0);
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(c.words);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    std::vector<std::string> names = here.dir.Names();
    // MAIL1.DAT, 100 days old, has gone and MAIL2.DAT, 3 days old, has stayed, so the run did
    // prune this directory.
    EXPECT_EQ(names, (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log", "sub"})) << what;
  }
}

TEST(CommandLineTraps, StandardErrorCannotDriveTheTerminal) {
  // The hostile bytes come in by four roads: a number, an option, a path and the name given to -C.
  // Those with a letter escape in C use it, BEL as \a and CR as \r, and ESC is octal, \033.
  static const struct {
    std::vector<std::string> words;
    int status;
    const char* error_line;
  } kCases[] = {
      {{"1E999\x1b[2J"},
       1,
       "tidewell: command line \"1E999\\033[2J\": number too large (Overflow)\n"},
      {{"-x\x1b]0;owned\a"},
       2,
       "tidewell: unknown option '-x\\033]0;owned\\a'; see 'tidewell --help'\n"},
      {{"/tmp/\x1b[2J"},
       2,
       "tidewell: '/tmp/\\033[2J' is not a number of days; to prune another directory use "
       "-C DIR\n"},
      {{"-C", "gone\r\x1b[K"},
       1,
       "tidewell: gone\\r\\033[K: cannot enter (No such file or directory)\n"},
  };
  for (const auto& c : kCases) {
    MailDir here;
    ScratchDir::RunOptions options;
    options.arguments = c.words;
    options.stdout_to_null = true;
    const RunResult run = here.dir.Run(options);
    EXPECT_EQ(run.status, c.status) << c.error_line;
    EXPECT_EQ(run.err, c.error_line);
    // Each of these ends before any mail file or the log is touched, with status 1 as with status
    // 2.
    here.ExpectUntouched(c.error_line);
  }
}

// A mail file named in code page 437 (as DOS wrote it) is shown on standard
// error as the screen shows it; a word typed in UTF-8 as it was typed.
TEST(CommandLineTraps, StandardErrorIsInTheScreensEncoding) {
  // Byte 82h is octal 202 and e acute in code page 437, C3 A9 in UTF-8. The typed word is the same
  // in both locales: its bytes C3 AF lie outside 80h to 9Fh, so even the C locale has nothing to
  // escape.
  static const struct {
    const char* locale;
    const char* file_line;
    const char* word_line;
  } kCases[] = {
      {"C", "tidewell: MAIL\\202.DAT: read-only, not removed (Path/File access error)\n",
       "tidewell: '/srv/br\xC3\xAFx' is not a number of days; to prune another directory use "
       "-C DIR\n"},
      {"C.UTF-8", "tidewell: MAIL\xC3\xA9.DAT: read-only, not removed (Path/File access error)\n",
       "tidewell: '/srv/br\xC3\xAFx' is not a number of days; to prune another directory use "
       "-C DIR\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL\x82.DAT", 100);
    // Being read-only is what makes the run name the file on standard error.
    ASSERT_EQ(chmod(dir.At("MAIL\x82.DAT").c_str(), 0444), 0);
    ScratchDir::RunOptions options;
    options.environment = {{"LC_ALL", c.locale}};
    options.stdout_to_null = true;
    const RunResult run = dir.Run(options);
    EXPECT_EQ(run.status, 1) << c.locale;
    EXPECT_EQ(run.err, c.file_line) << c.locale;
    options.arguments = {"/srv/br\xC3\xAFx"};
    EXPECT_EQ(dir.Run(options).err, c.word_line) << c.locale;
  }
}

TEST(DirectoryOption, RunsThereAsIfStartedThere) {
  // kThere is a second directory reached by its full path, kSub one below the start reached by a
  // relative name.
  enum Where { kThere, kSub };
  // The option is tried apart from its value, joined to it, abbreviated, given twice and at the
  // end of a cluster, as in -nC, with the days before or after it.
  static const struct {
    std::vector<std::string> words;  // "@" stands for the directory
    Where where;
    bool dry_run;
    const char* retention;
  } kCases[] = {
      {{"-C", "@"}, kThere, false, "30 (default)"},
      {{"-C@", "14"}, kThere, false, "14 (from commandline)"},
      {{"14", "--directory=@"}, kThere, false, "14 (from commandline)"},
      {{"--directory", "@", "14"}, kThere, false, "14 (from commandline)"},
      {{"--dir=@"}, kThere, false, "30 (default)"},
      {{"-C", "sub"}, kSub, false, "30 (default)"},
      {{"-C", ".", "-C", "sub", "7"}, kSub, false, "7 (from commandline)"},
      {{"-n", "-C", "@", "14"}, kThere, true, "14 (from commandline)"},
      {{"-nC", "sub"}, kSub, true, "30 (default)"},
  };
  for (const auto& c : kCases) {
    MailDir here;
    MailDir there;
    ASSERT_EQ(mkdir(here.dir.At("sub").c_str(), 0755), 0);
    // Sub gets the same two ages as a MailDir, so one set of expectations, 1 deleted of 2, fits
    // either target.
    here.dir.WriteDatedDaysAgo("sub/MAIL1.DAT", 100);
    here.dir.WriteDatedDaysAgo("sub/MAIL2.DAT", 3);
    here.dir.Write("sub/TideWell.Log", "earlier\r\n");
    const std::vector<std::string> words = WithPath(c.words, there.dir.path());
    // Taken before "@" is replaced, so a failure shows the case as the table has it and not a
    // scratch path.
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(words);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    const std::string target = c.where == kThere ? there.dir.path() : here.dir.At("sub");
    if (c.dry_run) {
      EXPECT_NE(run.out.find("Would delete MAIL1.DAT, 100 days old\r\n"), std::string::npos)
          << what;
      // For a dry run the target's log and old file must both still be there; the screen alone
      // would not prove it.
      EXPECT_EQ(ReadWholeFile(target + "/TideWell.Log"), "earlier\r\n") << what;
      EXPECT_EQ(access((target + "/MAIL1.DAT").c_str(), F_OK), 0) << what;
    } else {
      EXPECT_EQ(run.out, Screen(2)) << what;
      EXPECT_EQ(MaskClock(ReadWholeFile(target + "/TideWell.Log")),
                "earlier\r\n" + Block(c.retention, Killed("MAIL1.DAT", 100), 1, 2))
          << what;
      EXPECT_NE(access((target + "/MAIL1.DAT").c_str(), F_OK), 0) << what;
    }
    // The starting directory has an old file of its own, which would go if -C were read but not
    // obeyed. ExpectUntouched leaves sub out of the names it compares.
    here.ExpectUntouched(what + " here");
    // When the target is `there`, the branches above have already judged it.
    if (c.where == kSub) there.ExpectUntouched(what + " there");
  }
}

TEST(DirectoryOption, ADirectoryThatCannotBeEnteredLeavesEverythingAlone) {
  // The last case enters "." first and then fails: one -C that works does not let the run go on in
  // the directory it reached. An empty name is shown as '' so that the message still has something
  // in that place.
  static const struct {
    std::vector<std::string> words;
    const char* error_line;
  } kCases[] = {
      {{"-C", "missing"}, "tidewell: missing: cannot enter (No such file or directory)\n"},
      {{"-C", "MAIL1.DAT"}, "tidewell: MAIL1.DAT: cannot enter (Not a directory)\n"},
      {{"-C", "MAIL1.DAT/x"}, "tidewell: MAIL1.DAT/x: cannot enter (Not a directory)\n"},
      // No name to show.
      {{"--directory=", "-n"}, "tidewell: '': cannot enter (No such file or directory)\n"},
      {{"-C", ".", "-C", "missing", "14"},
       "tidewell: missing: cannot enter (No such file or directory)\n"},
  };
  for (const auto& c : kCases) MailDir().ExpectNothingDone(c.words, 1, c.error_line);
}

// Read-only by its mode, as DOS would see it: with -k it is kept on
// purpose, quietly, its line in the block; without, the run stops at it.
TEST(KeepGoingOption, AReadOnlyFileAmongOldOnesIsLeftAndTheRestGo) {
  static const struct {
    std::vector<std::string> words;
    bool keep_going;
  } kCases[] = {
      {{"-k"}, true},
      {{"--keep-going"}, true},
      {{"14", "--keep"}, true},
      {{}, false},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT"}) {
      dir.WriteDatedDaysAgo(name, 100);
    }
    dir.WriteDatedDaysAgo("MAIL5.DAT", 3);
    ASSERT_EQ(chmod(dir.At("MAIL2.DAT").c_str(), 0444), 0);
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = dir.Run(c.words);
    EXPECT_EQ(run.status, c.keep_going ? 0 : 1) << what;
    EXPECT_EQ(run.err,
              c.keep_going
                  ? ""
                  : "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n")
        << what;
    const std::string retention = c.words.size() == 2 ? "14 (from commandline)" : "30 (default)";
    if (c.keep_going) {
      EXPECT_EQ(run.out, Screen(5)) << what;
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "MAIL5.DAT", "TideWell.Log"}))
          << what;
      EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
                Block(retention,
                      Killed("MAIL1.DAT", 100) + Left("MAIL2.DAT", 100, "kept: read-only") +
                          Killed("MAIL3.DAT", 100) + Killed("MAIL4.DAT", 100),
                      3, 5))
          << what;
    } else {
      // As it always has: the run stops at the first such file.
      EXPECT_EQ(run.out, kBanner +
                             "Analyzing Mail Files : 5 \r\n\r\n"
                             "Path/File access error in module TIDEWELL at address 2C20:009E\r\n")
          << what;
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT",
                                                       "MAIL5.DAT", "TideWell.Log"}))
          << what;
      EXPECT_EQ(
          MaskClock(dir.Read("TideWell.Log")),
          BlockStart("30 (default)") + Killed("MAIL1.DAT", 100) +
              expected::StoppedLine("MAIL2.DAT: read-only, not removed (Path/File access error)"))
          << what;
    }
  }
}

TEST(OptionFormsEndToEnd, MisusedOptionsDoNothing) {
  // "--d" begins both --dry-run and --directory and so is ambiguous, while "--dryrun" begins
  // neither and is unknown. A bad option is found behind the days too, and in a cluster the whole
  // word is quoted, "-nx".
  static const struct {
    std::vector<std::string> words;
    const char* error_line;
  } kCases[] = {
      {{"--dry-run=yes", "7"},
       "tidewell: option '--dry-run' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"7", "--directory"},
       "tidewell: option '--directory' requires an argument; see 'tidewell --help'\n"},
      {{"-C"}, "tidewell: option requires an argument -- 'C'; see 'tidewell --help'\n"},
      {{"--d", "7"},
       "tidewell: option '--d' is ambiguous; possibilities: '--dry-run' '--directory'; see "
       "'tidewell --help'\n"},
      {{"--keep-going=1"},
       "tidewell: option '--keep-going' doesn't allow an argument; see 'tidewell --help'\n"},
      // An unknown option, wherever it stands.
      {{"--bogus", "7"}, "tidewell: unknown option '--bogus'; see 'tidewell --help'\n"},
      {{"14", "-x"}, "tidewell: unknown option '-x'; see 'tidewell --help'\n"},
      {{"-nx", "14"}, "tidewell: unknown option '-nx'; see 'tidewell --help'\n"},
      {{"14", "--dryrun"}, "tidewell: unknown option '--dryrun'; see 'tidewell --help'\n"},
  };
  for (const auto& c : kCases) {
    // The log has an end-of-file mark, which a run that had begun to append would have disturbed.
    MailDir(kLogWithItsMark).ExpectNothingDone(c.words, 2, c.error_line);
  }
}

// A word that begins with "-" was a number of days unless it was an
// option: "-?", the help a DOS hand types first, was a real run with 30
// days. Now it is the help, and a word that is neither option nor number
// is refused; in a directory with old mail, nothing is touched.
TEST(OptionFormsEndToEnd, ADashWordThatIsNoNumberPrunesNothing) {
  const std::string help = UsageText({});
  static const struct {
    std::vector<std::string> words;
    int status;
    bool help;
    const char* error_line;
  } kCases[] = {
      {{"-?"}, 0, true, ""},
      {{"14", "-?"}, 0, true, ""},
      {{"-zz"}, 2, false, "tidewell: unknown option '-zz'; see 'tidewell --help'\n"},
      {{"-!", "14"}, 2, false, "tidewell: unknown option '-!'; see 'tidewell --help'\n"},
      {{"-"}, 2, false, "tidewell: unknown option '-'; see 'tidewell --help'\n"},
      {{"-", "14"}, 2, false, "tidewell: unknown option '-'; see 'tidewell --help'\n"},
      {{"14", "-."}, 2, false, "tidewell: unknown option '-.'; see 'tidewell --help'\n"},
      {{"-foo"}, 2, false, "tidewell: unknown option '-foo'; see 'tidewell --help'\n"},
      {{"--frob", "14"}, 2, false, "tidewell: unknown option '--frob'; see 'tidewell --help'\n"},
  };
  for (const auto& c : kCases) {
    MailDir here(kLogWithItsMark);
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(c.words);
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, c.help ? help : "") << what;
    EXPECT_EQ(run.err, c.error_line) << what;
    here.ExpectUntouched(what);
  }
  // Negative numbers stay days, the default's as before.
  for (const char* days : {"-5", "-1.5", "-&H1E"}) {
    MailDir here;
    const RunResult run = here.dir.Run({days});
    EXPECT_EQ(run.status, 0) << days;
    EXPECT_EQ(run.err, "") << days;
    here.ExpectPruned(days, "30 (default)");
  }
}

TEST(OptionFormsEndToEnd, AbbreviationsAreTheOptionsTheyStartAndUnitsAreNotRead) {
  // "--dr" is enough, as one letter less would be ambiguous. "5w" is read up to its letter: 5
  // days, not the 35 of five weeks.
  static const struct {
    std::vector<std::string> words;
    bool dry_run;
    const char* retention;
  } kCases[] = {
      {{"--dry", "7"}, true, "7 (from commandline)"},
      {{"--dr", "5w"}, true, "5 (from commandline)"},
      {{"--ke", "7"}, false, "7 (from commandline)"},
      {{"5w"}, false, "5 (from commandline)"},
  };
  for (const auto& c : kCases) {
    // Keeps the default log, without a mark, because ExpectPruned looks for that text before the
    // new block.
    MailDir here;
    const std::string what = ::testing::PrintToString(c.words);
    const RunResult run = here.dir.Run(c.words);
    EXPECT_EQ(run.status, 0) << what;
    if (c.dry_run) {
      // The file of 100 days would go with 5, 7 or 30 alike, so it is the retention line that
      // shows which number was read.
      EXPECT_NE(run.out.find(expected::PreviewLines(expected::RetentionLine(c.retention))),
                std::string::npos)
          << what;
      here.ExpectUntouched(what);
    } else {
      here.ExpectPruned(what, c.retention);
    }
  }
}

TEST(OptionFormsEndToEnd, HelpAndVersion) {
  MailDir fixture(kLogWithItsMark);
  for (const char* help : {"--help", "-h"}) {
    const RunResult run = fixture.dir.Run({help});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: tidewell [OPTION]... [DAYS]\n", 0), 0u);
    EXPECT_NE(run.out.find("--dry-run"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  const RunResult version = fixture.dir.Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tidewell " TIDEWELL_VERSION
                         "\nTidewell .099-(\xE0) Brix Character Mail Packing Facilities\n" +
                             expected::kCopyrightLines);
  fixture.ExpectUntouched("");
}

TEST(OptionFormsEndToEnd, ADryRunWhereverItsOptionStandsChangesNothing) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--dry-run", "7"}, {"7", "--dry-run"}, {"-n", "7"}, {"7", "-n"}}) {
    MailDir fixture(kLogWithItsMark);
    const RunResult run = fixture.dir.Run(arguments);
    EXPECT_EQ(run.status, 0);
    // The whole screen is compared, not searched, so an extra line would show too. With 7 days the
    // file of 100 would go and the one of 3 stay, which makes the preview's total 1 of 2. The
    // clock is masked because the previewed block has times in it.
    EXPECT_EQ(
        MaskClock(run.out),
        "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" + kBanner +
            "Analyzing Mail Files : 2 \r\n"
            "Would delete MAIL1.DAT, 100 days old\r\n"
            "Finis\r\n"
            "The log would get:\r\n" +
            expected::PreviewLines(Block("7 (from commandline)", Killed("MAIL1.DAT", 100), 1, 2)) +
            "Dry run: nothing was deleted and nothing was logged.\r\n")
        << arguments[0];
    fixture.ExpectUntouched("");
  }
}

// In a UTF-8 locale the screen is this system's text and ends its lines
// with LF, whatever standard output is; the count still stands at column
// 23, by an escape on a terminal.
TEST(Utf8Screen, LinesEndWithLineFeeds) {
  MailDir here;
  ScratchDir::RunOptions options;
  options.environment = {{"LC_ALL", "C.UTF-8"}};
  options.arguments = {"-n", "7"};
  const RunResult dry = here.dir.Run(options);
  EXPECT_EQ(dry.status, 0);
  // No CR at all, which takes in the previewed log lines, though the log itself would have them.
  EXPECT_EQ(dry.out.find('\r'), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("\nWould delete MAIL1.DAT, 100 days old\nFinis\n"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("\n" + expected::PreviewLines(expected::kSeparatorUtf8 + "\n")),
            std::string::npos)
      << dry.out;
  // The log is code page 437 with CR LF all the same.
  options.arguments = {};
  // A real run in the same directory, still in the UTF-8 locale. It finds both mail files only
  // because the dry run before it deleted nothing.
  ASSERT_EQ(here.dir.Run(options).status, 0);
  here.ExpectPruned("UTF-8", "30 (default)");
}

// Runs the binary in `dir` on a new pseudo-terminal that passes its bytes
// as they are written, and returns them.
std::string OnTerminal(const ScratchDir& dir, const char* locale) {
  int master = -1;
  struct winsize size {};
  // A fixed size, so that the result does not hang on the terminal the tests are started from.
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  // The child has the new terminal as its standard input, output and error; what it writes there
  // is read from `master`.
  if (child == 0) {
    struct termios settings {};
    tcgetattr(STDOUT_FILENO, &settings);
    // With ONLCR the terminal would turn each LF into CR LF, and the two line ends the test tells
    // apart would look alike. It is set before the exec, so it holds from the first byte.
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
    // _exit and not exit: the child is a copy of the test process and must not run its exit
    // handlers or flush its buffers a second time.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    setenv("LC_ALL", locale, 1);
    setenv("TERM", "xterm", 1);
    // Returns only if it fails. The list of arguments is variadic, so its closing null needs the
    // cast to be passed as a pointer.
    execl(TIDEWELL_BINARY, TIDEWELL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  char buffer[512];
  // Read before waiting: a child that filled the terminal's buffer would block, and waiting for it
  // first would never end. Once the child has closed its side Linux gives an error, EIO, rather
  // than 0, and the loop ends on either.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    screen.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  // Reaps the child, so no zombie is left behind for the next case.
  waitpid(child, nullptr, 0);
  return screen;
}

TEST(Utf8Screen, TheCountStandsWhereItDidOnATerminal) {
  // The child runs with TERM set to xterm, whose entry must be there for the cursor escape to be
  // known.
  if (access("/usr/share/terminfo/x/xterm", R_OK) != 0 &&
      access("/lib/terminfo/x/xterm", R_OK) != 0) {
    GTEST_SKIP() << "no terminfo entry for xterm here";
  }
  static const struct {
    const char* locale;
    const char* eol;
  } kCases[] = {{"C.UTF-8", "\n"}, {"C", "\r\n"}};
  for (const auto& c : kCases) {
    ScratchDir dir;
    // One day old and so kept: the screen has a count of 1 and no deletion.
    dir.WriteDatedDaysAgo("MAIL1.DAT", 1);
    const std::string eol = c.eol;
    // "Analyzing Mail Files :" is 22 characters long. CR goes back to column 1 and the escape
    // moves 22 to the right, so the count's leading blank falls in column 23, right behind the
    // colon, as it does without a terminal. The alpha in the banner is E0 in code page 437 and CE
    // B1 in UTF-8, and it changes with the locale together with the line end.
    EXPECT_EQ(OnTerminal(dir, c.locale),
              eol + "Tidewell .099-(" + (eol == "\n" ? "\xCE\xB1" : "\xE0") +
                  ") Brix Character Mail Packing Facilities" + eol + "K.Mirt 09 Sep 1995 " + eol +
                  eol + "Analyzing Mail Files :\r\x1b[22C 1 " + eol + "Finis" + eol)
        << c.locale;
  }
}

}  // namespace
}  // namespace tidewell::testing
