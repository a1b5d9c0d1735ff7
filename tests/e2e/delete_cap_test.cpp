// The real binary and --max-delete: over the cap a run, and a dry run,
// deletes nothing, says so in one line on standard error, exits 1 and logs
// the block of a run that deleted nothing; at or under it the run is the
// run without the cap. And the night the clock jumped, with the cap of the
// shipped cron example.
#include <sys/stat.h>
#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"

namespace tidewell::testing {
namespace {

// Six mail files: four old enough to go, MAIL2 old enough but read-only, so
// kept (told with -k, the run's stop without it), and MAIL6 too young.
void MakeMail(const ScratchDir& dir) {
  for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT", "MAIL5.DAT"}) {
    dir.WriteDatedDaysAgo(name, 100);
  }
  dir.WriteDatedDaysAgo("MAIL6.DAT", 3);
  ASSERT_EQ(chmod(dir.At("MAIL2.DAT").c_str(), 0444), 0);
}

std::vector<std::string> Joined(std::vector<std::string> words,
                                const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

const std::vector<std::string> kAllMail = {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT",
                                           "MAIL4.DAT", "MAIL5.DAT", "MAIL6.DAT"};

TEST(DeleteCap, OverTheCapNothingGoesAtOrUnderItTheRunIsTheRunWithoutIt) {
  static const struct {
    std::vector<std::string> cap;
    // The line on standard error when the run is over the cap; "" when it
    // is not.
    const char* refusal;
  } kCases[] = {
      // With -k, four would go: MAIL2 is left anyway, MAIL6 is young.
      {{"-k", "--max-delete=3"},
       "tidewell: 4 of 6 mail files would be deleted, more than --max-delete=3 allows; "
       "nothing deleted\n"},
      {{"-k", "--max-delete", "4"}, ""},
      {{"-k", "--max-delete=5"}, ""},
      // 50% of 6 is 3, 60% is 3.6 and rounds up to 4.
      {{"-k", "--max-delete=50%"},
       "tidewell: 4 of 6 mail files would be deleted, more than --max-delete=50% allows (3); "
       "nothing deleted\n"},
      {{"-k", "--max-del=60%"}, ""},
      {{"--max-delete", "100%", "-k"}, ""},
      // A retention of 0: MAIL6 goes too.
      {{"-k", "--max-delete=4", "0.4"},
       "tidewell: 5 of 6 mail files would be deleted, more than --max-delete=4 allows; "
       "nothing deleted\n"},
      // Without -k the run stops at MAIL2, so only MAIL1 would go before it.
      {{"--max-delete=1"}, ""},
  };
  for (const auto& c : kCases) {
    for (const bool dry : {false, true}) {
      const std::vector<std::string> words =
          Joined(dry ? std::vector<std::string>{"-n"} : std::vector<std::string>{}, c.cap);
      const std::string what = ::testing::PrintToString(words);
      ScratchDir dir;
      MakeMail(dir);
      const RunResult run = dir.Run(words);
      if (*c.refusal != '\0') {
        const std::string retention =
            c.cap.back() == "0.4" ? "0 (from commandline)" : "30 (default)";
        EXPECT_EQ(run.status, 25) << what;
        EXPECT_EQ(run.err, c.refusal) << what;
        std::vector<std::string> names = kAllMail;
        if (!dry) names.push_back("TideWell.Log");
        EXPECT_EQ(dir.Names(), names) << what;
        // The block says that the cap held it, as standard error did.
        const std::string refusal(c.refusal);
        const std::string block =
            Block(retention, expected::HeldLine(refusal.substr(10, refusal.size() - 11)), 0, 6);
        if (dry) {
          EXPECT_EQ(MaskClock(run.out),
                    "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" +
                        Screen(6) + "The log would get:\r\n" + expected::PreviewLines(block) +
                        "Dry run: nothing was deleted and nothing was logged.\r\n")
              << what;
        } else {
          EXPECT_EQ(run.out, Screen(6)) << what;
          EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), block) << what;
        }
        continue;
      }
      // The same words without the cap, on the same files.
      std::vector<std::string> uncapped;
      for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind("--max-del", 0) != 0) {
          uncapped.push_back(words[i]);
        } else if (words[i].find('=') == std::string::npos) {
          ++i;
        }
      }
      ScratchDir plain;
      MakeMail(plain);
      const RunResult expected = plain.Run(uncapped);
      EXPECT_EQ(run.status, expected.status) << what;
      EXPECT_EQ(run.err, expected.err) << what;
      EXPECT_EQ(MaskClock(run.out), MaskClock(expected.out)) << what;
      EXPECT_EQ(dir.Names(), plain.Names()) << what;
      EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")), MaskClock(plain.Read("TideWell.Log"))) << what;
      // And that run did delete: the case is one under the cap, not one
      // where nothing was old.
      EXPECT_NE(MaskClock(dry ? run.out : dir.Read("TideWell.Log")).find(Killed("MAIL1.DAT", 100)),
                std::string::npos)
          << what;
    }
  }
}

// The words of the shipped cron line's --max-delete, as a shell gives them
// (cron's "\%" is "%" there).
std::string ShippedCap() {
  const std::string cron = ReadWholeFile(TIDEWELL_SOURCE_DIR "/doc/examples/cron.d/tidewell");
  // The cron line comes last, after the comments.
  const size_t at = cron.rfind("--max-delete=");
  if (at == std::string::npos) return {};
  std::string cap = cron.substr(at, cron.find(' ', at) - at);
  if (const size_t escape = cap.find("\\%"); escape != std::string::npos) cap.erase(escape, 1);
  return cap;
}

// A clock set months ahead makes every file old. With the shipped cap the
// run deletes none, and says so; without it, it deletes them all.
TEST(DeleteCap, TheNightTheClockJumpedWithTheShippedCap) {
  if (!OnPath("faketime")) GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
  const std::string cap = ShippedCap();
  ASSERT_EQ(cap, "--max-delete=25%") << "the cron example's cap changed; so does this line";
  for (const bool capped : {true, false}) {
    ScratchDir dir;
    const std::vector<std::string> names = {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT",
                                            "MAIL4.DAT", "MAIL5.DAT", "MAIL6.DAT"};
    const int kAges[] = {0, 1, 2, 4, 6, 8};
    for (size_t i = 0; i < names.size(); ++i) dir.WriteDatedDaysAgo(names[i], kAges[i]);
    // A clock set ahead leaves the files' own time stamps, which the delete
    // reads again.
    ScratchDir::RunOptions options = UnderFaketime("+200d");
    options.arguments = {"-k", "-C", dir.path(), "14"};
    if (capped) options.arguments.insert(options.arguments.begin() + 1, cap);
    const RunResult run = dir.Run(options);
    const std::string log = MaskClock(dir.Read("TideWell.Log"));
    if (capped) {
      EXPECT_EQ(run.status, 25);
      EXPECT_EQ(run.err,
                "tidewell: 6 of 6 mail files would be deleted, more than --max-delete=25% allows "
                "(2); nothing deleted\n");
      EXPECT_EQ(dir.Names(), Joined(names, {"TideWell.Log"}));
      EXPECT_EQ(log, Block("14 (from commandline)",
                           expected::HeldLine("6 of 6 mail files would be deleted, more than "
                                              "--max-delete=25% allows (2); nothing deleted"),
                           0, 6));
      // --history tells the night the cap held from a clean one.
      const RunResult history = dir.Run({"--history", "-C", dir.path()});
      EXPECT_EQ(history.status, 0) << history.err;
      const size_t row = history.out.find('\n') + 1;
      EXPECT_EQ(history.out.substr(std::min(row + 19, history.out.size())),
                "     14 commandline       0      6     0  held\n")
          << history.out;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"TideWell.Log"});
      EXPECT_NE(log.find(expected::TotalLine(6, 6)), std::string::npos) << log;
    }
  }
}

// Under faketime without NO_FAKE_STAT=1, which moves what fstat says of
// the files with the clock and not what fstatat says, the run works: it
// looks at the log through one call, and judges each mail file by what its
// open shows, which faketime moved with the clock.
TEST(DeleteCap, ARunUnderFaketimeWithoutItsStatSettingWorks) {
  if (!OnPath("faketime")) GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 2);
  dir.Write("TideWell.Log");
  ScratchDir::RunOptions options = UnderFaketime("+1d", false);
  options.arguments = {"-C", dir.path()};
  const RunResult run = dir.Run(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"}));
}

}  // namespace
}  // namespace tidewell::testing
