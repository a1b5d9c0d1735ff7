// A mail file that the delete refuses, for every cause, through the whole
// run on the fake platform: without -k the first such file stops the run
// where it stands, standard error names it and the block's last line says
// the same; with -k it is left with its line in the block, the pass goes
// on, and the run ends with exit status 1, standard error naming it, unless
// its user marked it read-only, hidden or system: such a file is kept on
// purpose, its line alone tells it, and the run ends with 0. Standard error
// is the same on a terminal as elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

using Call = FakePlatform::Call;

const std::string kHeader = expected::FakeBlockStart("30 (default)");
// MAIL1 goes before MAIL2, the one in the way; MAIL3 comes after it.
const std::string kKilled1 = expected::KilledLine("MAIL1.DAT", "03-07-95", 11613);
const std::string kKilled3 = expected::KilledLine("MAIL3.DAT", "09-23-2026", 90);

// The look of each file at the listing comes first, then the look of MAIL1's
// claim: MAIL2's claim makes the fifth.
constexpr int kLookOfMail2 = 5;
// MAIL1's removal is the first.
constexpr int kRemovalOfMail2 = 2;

TEST(RefusedDelete, TheFileInTheWayStopsTheRunOrWithKeepGoingIsLeft) {
  static const struct {
    const char* cause;
    std::function<void(FakePlatform&)> set_up;  // puts MAIL2.DAT in the way
    const char* err;                            // standard error, with -k and without
    const char* report;                         // the stop without -k
    const char* kept = "";                      // its user's mark, which -k keeps it for
  } kCases[] = {
      {"read-only", [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.owner_writable = false; },
       "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n",
       "Path/File access error in module TIDEWELL at address 2C20:009E", "read-only"},
      {"read-only by its DOS attribute",
       [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.read_only = true; },
       "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n",
       "Path/File access error in module TIDEWELL at address 2C20:009E", "read-only"},
      {"a directory",
       [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.kind = EntryKind::kDirectory; },
       "tidewell: MAIL2.DAT: is a directory, not removed (File not found)\n",
       "File not found in module TIDEWELL at address 2C20:0058"},
      {"a special file (FIFO, device, socket)",
       [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.kind = EntryKind::kOther; },
       "tidewell: MAIL2.DAT: is not a regular file (a FIFO, device or socket), "
       "not removed "
       "(File not found)\n",
       "File not found in module TIDEWELL at address 2C20:0058"},
      // DOS could not find it, and says so on the screen; standard error
      // says what it is.
      {"hidden", [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.hidden = true; },
       "tidewell: MAIL2.DAT: is a hidden or system file, not removed (kept: hidden or "
       "system)\n",
       "File not found in module TIDEWELL at address 2C20:0058", "hidden or system"},
      {"system", [](FakePlatform& p) { p.directory["MAIL2.DAT"].entry.system = true; },
       "tidewell: MAIL2.DAT: is a hidden or system file, not removed (kept: hidden or "
       "system)\n",
       "File not found in module TIDEWELL at address 2C20:0058", "hidden or system"},
      {"gone since the listing",
       [](FakePlatform& p) { p.Fail(Call::kLookUp, kLookOfMail2, DosError::kFileNotFound); },
       "tidewell: MAIL2.DAT: no longer there, not removed (File not found)\n",
       "File not found in module TIDEWELL at address 2C20:0058"},
      {"gone between its look and its delete",
       [](FakePlatform& p) { p.remove_errors["MAIL2.DAT"] = DosError::kFileNotFound; },
       "tidewell: MAIL2.DAT: no longer there, not removed (File not found)\n",
       "File not found in module TIDEWELL at address 2C20:009E"},
      {"cannot be looked at",
       [](FakePlatform& p) { p.Fail(Call::kLookUp, kLookOfMail2, DosError::kGeneralFailure); },
       "tidewell: MAIL2.DAT: cannot be looked at, not removed (Input/output "
       "error)\n",
       "File not found in module TIDEWELL at address 2C20:0058"},
      {"may not be looked at",
       [](FakePlatform& p) {
         p.Fail(Call::kLookUp, kLookOfMail2, DosError::kAccessDenied).text = "Permission denied";
       },
       "tidewell: MAIL2.DAT: cannot be looked at, not removed (Permission "
       "denied)\n",
       "Path/File access error in module TIDEWELL at address 2C20:0058"},
      {"in use by another program, seen at its look",
       [](FakePlatform& p) { p.in_use.insert("MAIL2.DAT"); },
       "tidewell: MAIL2.DAT: in use by another program, not removed "
       "(Permission denied)\n",
       "Permission denied in module TIDEWELL at address 2C20:009E"},
      {"opened by another program after its look (Windows)",
       [](FakePlatform& p) {
         p.in_use.insert("MAIL2.DAT");
         p.in_use_seen = false;
       },
       "tidewell: MAIL2.DAT: in use by another program, not removed "
       "(Permission denied)\n",
       "Permission denied in module TIDEWELL at address 2C20:009E"},
      // A file another program holds open, as DOS with SHARE refuses it.
      {"the delete meets a sharing violation",
       [](FakePlatform& p) { p.remove_errors["MAIL2.DAT"] = DosError::kSharingViolation; },
       "tidewell: MAIL2.DAT: in use by another program, not removed "
       "(Permission denied)\n",
       "Permission denied in module TIDEWELL at address 2C20:009E"},
      {"the delete is refused, access denied",
       [](FakePlatform& p) { p.remove_errors["MAIL2.DAT"] = DosError::kAccessDenied; },
       "tidewell: MAIL2.DAT: cannot be removed, access denied (Path/File "
       "access error)\n",
       "Path/File access error in module TIDEWELL at address 2C20:009E"},
      {"the delete call is refused, access denied",
       [](FakePlatform& p) {
         p.Fail(Call::kRemoveEntry, kRemovalOfMail2, DosError::kAccessDenied);
       },
       "tidewell: MAIL2.DAT: cannot be removed, access denied (Path/File "
       "access error)\n",
       "Path/File access error in module TIDEWELL at address 2C20:009E"},
      {"the delete fails otherwise",
       [](FakePlatform& p) {
         p.Fail(Call::kRemoveEntry, kRemovalOfMail2, DosError::kGeneralFailure);
       },
       "tidewell: MAIL2.DAT: cannot be removed (Input/output error)\n",
       "File not found in module TIDEWELL at address 2C20:009E"},
  };
  for (const auto& c : kCases) {
    for (const bool keep_going : {false, true}) {
      for (const bool on_terminal : {false, true}) {
        const std::string what = std::string(c.cause) + (keep_going ? ", -k" : "") +
                                 (on_terminal ? ", on a terminal" : "");
        FakePlatform platform;
        if (keep_going) platform.arguments = {"-k"};
        platform.stdout_redirected = !on_terminal;
        platform.directory["TideWell.Log"].content = "old\r\n";
        platform.AddFile("MAIL1.DAT", 1995, 3, 7);
        platform.AddFile("MAIL2.DAT", 2026, 9, 23);
        platform.AddFile("MAIL3.DAT", 2026, 9, 23);
        c.set_up(platform);
        const bool kept = keep_going && *c.kept != '\0';
        EXPECT_EQ(RunDriver(platform), kept ? 0 : 1) << what;
        EXPECT_EQ(platform.errors, kept ? "" : c.err) << what;
        const std::string log = platform.Content("TideWell.Log");
        // What standard error says after the program's name, and after
        // the file's name.
        const std::string told = std::string(c.err).substr(10, std::string(c.err).size() - 11);
        const std::string why = kept ? "kept: " + std::string(c.kept) : told.substr(11);
        if (keep_going) {
          EXPECT_EQ(platform.console, expected::kBanner + "Analyzing Mail Files : 3 \r\nFinis\r\n")
              << what;
          EXPECT_EQ(log, "old\r\n" +
                             expected::FakeBlock(
                                 "30 (default)",
                                 kKilled1 + expected::LeftLine("MAIL2.DAT", "09-23-2026", 90, why) +
                                     kKilled3,
                                 2, 3))
              << what;
          EXPECT_EQ(platform.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL3.DAT"})) << what;
        } else {
          // The lines before the stop stay, and no summary follows them.
          EXPECT_EQ(platform.console,
                    expected::kBanner + "Analyzing Mail Files : 3 \r\n\r\n" + c.report + "\r\n")
              << what;
          EXPECT_EQ(log, "old\r\n" + kHeader + kKilled1 + expected::StoppedLine(told)) << what;
          EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"}) << what;
        }
        EXPECT_EQ(platform.keys_waited, 0) << what;
        EXPECT_EQ(platform.open_handles, 0) << what;
        EXPECT_EQ(platform.claims_held, 0) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tidewell
