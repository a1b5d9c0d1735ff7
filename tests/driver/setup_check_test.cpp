// --check on the fake platform: each answer the platform can give, one row
// each, with the line it makes and the exit status; and that it asks
// nothing that changes or holds anything.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "expected_log.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

// Matches whole lines, never part of one: `line` must be followed by a line feed and must either
// open the text or come right after another line feed. So "ok    rotated logs: none" is not found
// inside a longer line that merely begins with it, and a last line with no line feed after it does
// not count.
bool HasLine(const std::string& text, const std::string& line) {
  // The first line of the text has no line feed before it, so the second search would miss it.
  // rfind with position 0 looks at the start of the text only.
  return text.rfind(line + "\n", 0) == 0 || text.find("\n" + line + "\n") != std::string::npos;
}

// Each row starts from the same small mail directory, changes one thing in it or in the arguments,
// and goes through RunDriver as a real command line would. The checks are EXPECTs, so a row that
// fails does not keep the later ones from running.
TEST(SetupCheck, EachAnswerOfThePlatformMakesItsLine) {
  struct Case {
    const char* what;
    // Runs after the common files are in place, so a row can add to them, overwrite them or erase
    // them.
    void (*prepare)(FakePlatform& platform);
    std::vector<std::string> arguments;
    // Lines that must be there, in any order; others may stand beside them unchecked. Only the
    // first row spells out the report at length.
    std::vector<std::string> lines;
    // 1 for the rows that expect a FAIL line, 0 for those with only ok and note lines.
    int status;
  };
  const std::vector<Case> kCases = {
      {"ready",
       [](FakePlatform&) {},
       {"--check", "14"},
       {"tidewell: the run of \"tidewell 14\" here, as brix",
        "ok    days: 14 (from the command line)", "ok    directory: brix may write it (brix's)",
        "ok    log: TideWell.Log (brix's), and brix may write it",
        "ok    in-use check: leases, as the fake says",
        "ok    confinement: Landlock ABI 6, each run held to its directory by the kernel",
        "ok    clock: now 12-22-2026 09:30:00; the newest mail file, MAIL2.DAT, is 2 days old; "
        "the last logged run 12-21-2026 03:00:01",
        "ok    next run: 1 of 2 mail files are 14 or more days old (no --max-delete)",
        "ok    holding place: none yet; the first run that removes a mail file makes "
        ".TideWell.Hold",
        "ok    rotated logs: none", "ready: the run would do its work here"},
       0},
      {"the log root's, not writable",
       [](FakePlatform& platform) {
         // Only the log is closed to brix here, so one FAIL is counted: "1 of 9 failed".
         platform.write_access["TideWell.Log"] = {true, false, "root", false, true, "", "", ""};
       },
       {"--check", "14"},
       {"FAIL  log: TideWell.Log is root's, and brix may not write it: every run as brix stops "
        "at it with access denied",
        "      fix: as root: chown brix TideWell.Log, or run tidewell as root",
        "not ready: 1 of 9 failed"},
       1},
      {"the directory another account's",
       [](FakePlatform& platform) {
         // brix can still write here, so this is a note and the status stays 0: the trouble comes
         // only with a later run as mail.
         platform.write_access[""] = {true, true, "mail", false, true, "", "", ""};
       },
       {"--check", "14"},
       {"note  directory: brix may write it, but it is mail's: what a run as brix makes here "
        "(TideWell.Log, .TideWell.Hold) is brix's, and a run as mail then fails at it",
        "      fix: run tidewell as mail, the directory's owner, every time",
        "ready: the run would do its work here"},
       0},
      {"a log in another case",
       [](FakePlatform& platform) {
         // The common log has to go first, or the directory would hold two names that both pass
         // for the log.
         platform.directory.erase("TideWell.Log");
         // The same header as the common log's, so the clock line must still find the last logged
         // run under the other spelling.
         platform.AddFile("TIDEWELL.LOG", 2026, 12, 21).content =
             expected::HeaderLine("12-21-2026 @ 03:00:01");
       },
       {"--check", "14"},
       {"ok    log: TIDEWELL.LOG (brix's), and brix may write it",
        "ok    clock: now 12-22-2026 09:30:00; the newest mail file, MAIL2.DAT, is 2 days old; "
        "the last logged run 12-21-2026 03:00:01"},
       0},
      {"the log's times read two ways, in the platform's words",
       [](FakePlatform& platform) {
         // The last two strings must come out word for word, one in the note and one in its fix
         // line.
         platform.write_access["TideWell.Log"] = {
             true, true, "brix", true, false, "", "times differ here", "do this"};
       },
       {"--check", "14"},
       {"note  log: TideWell.Log's times differ here", "      fix: do this",
        "ready: the run would do its work here"},
       0},
      {"a read-only log",
       [](FakePlatform& platform) {
         platform.directory["TideWell.Log"].entry.owner_writable = false;
       },
       {"--check", "14"},
       {"FAIL  log: TideWell.Log is read-only, cannot append: every run stops at it with access "
        "denied",
        "      fix: chmod u+w TideWell.Log"},
       1},
      {"the last logged run after now",
       [](FakePlatform& platform) {
         // Replaces the whole content, so the only logged run left is a year and a day after the
         // fake's now, 12-22-2026.
         platform.directory["TideWell.Log"].content = expected::HeaderLine("12-23-2027 @ 03:00:01");
       },
       {"--check", "14"},
       {"FAIL  clock: now 12-22-2026 09:30:00; the newest mail file, MAIL2.DAT, is 2 days old; "
        "the last logged run 12-23-2027 03:00:01, after now: the clock was ahead then, or is "
        "behind now",
        "      fix: set the clock right (date) before the next run"},
       1},
      {"a mail file dated after today",
       [](FakePlatform& platform) { platform.AddFile("MAIL9.DAT", 2027, 1, 5); },
       {"--check", "14"},
       {"ok    clock: now 12-22-2026 09:30:00; the newest mail file, MAIL2.DAT, is 2 days old; 1 "
        "dated after today, never deleted; the last logged run 12-21-2026 03:00:01"},
       0},
      {"days that overflow",
       [](FakePlatform&) {},
       {"--check", "3000000000"},
       {"FAIL  days: '3000000000' stops every run (Overflow)",
        "      fix: give a number of days the run can read"},
       1},
      {"the holding place refused",
       [](FakePlatform& platform) {
         // The text beside the state is what the FAIL line repeats in parentheses.
         platform.holding_place_here = {HoldingPlaceState::kRefused, "mail's, not brix's"};
       },
       {"--check", "14"},
       {"FAIL  holding place: .TideWell.Hold is not the run's own (mail's, not brix's): a run "
        "that removes stops at it"},
       1},
      {"over the cap, through -C",
       [](FakePlatform& platform) { platform.AddFile("MAIL3.DAT", 1996, 1, 1); },
       {"--check", "-C", "/srv/brix mail", "--max-delete=1", "14"},
       {"FAIL  next run: 2 of 3 mail files are 14 or more days old, more than --max-delete=1 "
        "allows 1: the run deletes none and exits 25, every night until they are fewer",
        "      fix: to catch up once, run once by hand: tidewell -C '/srv/brix mail' "
        "--max-delete=100% 14"},
       1},
  };
  for (const Case& c : kCases) {
    FakePlatform platform;
    // Far older than 14 days, while MAIL2.DAT is 2 days old: hence "1 of 2 mail files". The cap
    // row adds a file of 1996, which makes 2 of 3, one more than --max-delete=1 allows.
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.AddFile("MAIL2.DAT", 2026, 12, 20);
    platform.AddFile("TideWell.Log", 2026, 12, 21).content =
        expected::HeaderLine("12-21-2026 @ 03:00:01");
    c.prepare(platform);
    platform.arguments = c.arguments;
    // The console is printed on a mismatch because the FAIL lines in it tell why the status
    // differs.
    EXPECT_EQ(RunDriver(platform), c.status) << c.what << ": " << platform.console;
    // Findings belong to the report on the console, so standard error stays empty even when the
    // status is 1.
    EXPECT_EQ(platform.errors, "") << c.what;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(platform.console, line)) << c.what << ": no line\n"
                                                   << line << "\nin\n"
                                                   << platform.console;
    }
    // MAIL1.DAT is old enough for a real run with 14 to delete, so an empty list here shows that
    // the check only counted it.
    EXPECT_TRUE(platform.removed.empty()) << c.what;
    EXPECT_EQ(platform.appends, 0) << c.what;
    EXPECT_EQ(platform.open_handles, 0) << c.what;
    // The report names the confinement a run would get, but the check must not enter it.
    EXPECT_TRUE(platform.confinements.empty()) << c.what;
    EXPECT_EQ(platform.claims_held, 0) << c.what;
  }
}

}  // namespace
}  // namespace tidewell
