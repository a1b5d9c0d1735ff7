// A week of nights as an admin sets them up: a store of mail over 90 days,
// a few files its users marked to keep, one check of the setup, one run by
// hand to catch up, then the shipped cron line every night (the clock moved
// a day a night by faketime). Every night ends 0 with nothing on standard
// error, and the log and --history show the files kept.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/scratch_dir.h"
#include "expected_log.h"

namespace tidewell::testing {
namespace {

// The words the shipped cron line gives tidewell, with the mail directory
// of the test in place of the example's.
std::vector<std::string> CronWords(const std::string& directory) {
  const std::string cron = ReadWholeFile(TIDEWELL_SOURCE_DIR "/doc/examples/cron.d/tidewell");
  const size_t at = cron.rfind("/usr/bin/tidewell ");
  if (at == std::string::npos) return {};
  std::istringstream line(cron.substr(at, cron.find('\n', at) - at));
  std::vector<std::string> words;
  std::string word;
  line >> word;  // the program
  while (line >> word && word[0] != '>') {
    if (const size_t escape = word.find("\\%"); escape != std::string::npos) word.erase(escape, 1);
    words.push_back(word);
  }
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "-C") words[i + 1] = directory;
  }
  return words;
}

// A run as the cron line would start it, the clock `days` ahead.
RunResult Night(const ScratchDir& dir, std::vector<std::string> words, int days) {
  // The files keep their own time stamps, as under a real clock.
  ScratchDir::RunOptions options =
      days > 0 ? UnderFaketime("+" + std::to_string(days) + "d") : ScratchDir::RunOptions{};
  options.arguments = std::move(words);
  return dir.Run(options);
}

TEST(WeekOfNights, FromTheShippedCronLineAfterOneCheckAndOneCatchUp) {
  if (!OnPath("faketime")) GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
  ScratchDir dir;
  // Four files a day over 90 days.
  for (int day = 0; day < 90; ++day) {
    for (int k = 0; k < 4; ++k) {
      dir.WriteDatedDaysAgo("MAIL" + std::to_string(day * 4 + k) + ".DAT", day);
    }
  }
  // Seven old ones their users marked: read-only by the mode, hidden and
  // system by user.DOSATTRIB, where the file system keeps it.
  const std::vector<std::string> marked = {"MAIL240.DAT", "MAIL241.DAT", "MAIL242.DAT",
                                           "MAIL243.DAT", "MAIL244.DAT", "MAIL245.DAT",
                                           "MAIL246.DAT"};
  for (size_t i = 0; i < marked.size(); ++i) {
    const std::string path = dir.At(marked[i]);
    if (i < 3) {
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      continue;
    }
    const std::string value = i < 5 ? "0x2" : "0x4";
    if (lsetxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
      GTEST_SKIP() << "user.DOSATTRIB cannot be kept here";
    }
  }
  const std::vector<std::string> cron = CronWords(dir.path());
  ASSERT_FALSE(cron.empty());

  // The check: over the cap on this old store, and how to catch up once.
  std::vector<std::string> check = cron;
  check.insert(check.begin(), "--check");
  const RunResult checked = Night(dir, check, 0);
  EXPECT_EQ(checked.status, 1) << checked.out;
  EXPECT_NE(checked.out.find("--max-delete=100%"), std::string::npos) << checked.out;

  // The catch-up, by hand, then a week of nights with four new files each.
  std::vector<std::string> catch_up = cron;
  for (std::string& word : catch_up) {
    if (word.rfind("--max-delete=", 0) == 0) word = "--max-delete=100%";
  }
  const RunResult caught_up = Night(dir, catch_up, 0);
  EXPECT_EQ(caught_up.status, 0) << caught_up.err;
  EXPECT_EQ(caught_up.err, "");
  for (int night = 1; night <= 7; ++night) {
    for (int k = 0; k < 4; ++k) {
      dir.WriteDatedDaysAgo("MAIL" + std::to_string(1000 + night * 4 + k) + ".DAT", -night);
    }
    const RunResult run = Night(dir, cron, night);
    EXPECT_EQ(run.status, 0) << "night " << night << ": " << run.err;
    EXPECT_EQ(run.err, "") << "night " << night;
  }
  for (const std::string& name : marked) EXPECT_TRUE(dir.Exists(name)) << name;

  // Each block names the seven kept; --history shows them night by night.
  const std::string log = dir.Read("TideWell.Log");
  size_t left_lines = 0;
  for (size_t at = 0; (at = log.find(expected::kLeftLabel, at)) != std::string::npos; ++at)
    ++left_lines;
  EXPECT_EQ(left_lines, 8 * marked.size());
  const RunResult history = Night(dir, {"--history", "-C", dir.path()}, 7);
  EXPECT_EQ(history.status, 0) << history.err;
  std::istringstream rows(history.out);
  std::string row;
  std::getline(rows, row);  // the heading
  int nights = 0;
  while (std::getline(rows, row)) {
    ++nights;
    // Left, then the end time: a clean night with seven kept.
    EXPECT_NE(row.find("     7  "), std::string::npos) << row;
    EXPECT_EQ(row.find("stopped"), std::string::npos) << row;
    EXPECT_EQ(row.find("held"), std::string::npos) << row;
  }
  EXPECT_EQ(nights, 8) << history.out;
}

}  // namespace
}  // namespace tidewell::testing
