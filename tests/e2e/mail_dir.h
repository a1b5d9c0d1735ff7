// A small mail directory for tests of the real binary on either system: an
// old and a young mail file and a log written two days ago, to show that a
// command did nothing to it, or did just its job.
#ifndef TIDEWELL_TESTS_E2E_MAIL_DIR_H_
#define TIDEWELL_TESTS_E2E_MAIL_DIR_H_

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"

namespace tidewell::testing {

/// The words, with "@" standing for `path` wherever it is written.
inline std::vector<std::string> WithPath(std::vector<std::string> words, const std::string& path) {
  for (std::string& word : words) {
    if (const size_t at = word.find('@'); at != std::string::npos) word.replace(at, 1, path);
  }
  return words;
}

struct MailDir {
  explicit MailDir(std::string log_content = "earlier\r\n") : log(std::move(log_content)) {
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
    dir.Write("TideWell.Log", log);
    dir.SetTime("TideWell.Log", NoonDaysAgo(2));
  }
  // The files, the log's bytes and its time as they were made. A
  // subdirectory, where a test has made one, is no part of it.
  void ExpectUntouched(const std::string& what) const {
    std::vector<std::string> names = dir.Names();
    std::erase(names, "sub");
    std::erase(names, "SUB");
    EXPECT_EQ(names, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT", "TideWell.Log"})) << what;
    EXPECT_EQ(dir.Read("TideWell.Log"), log) << what;
    struct stat st {};
    ASSERT_EQ(stat(dir.At("TideWell.Log").c_str(), &st), 0) << what;
    EXPECT_EQ(st.st_mtime, NoonDaysAgo(2)) << what;
  }
  void ExpectPruned(const std::string& what, const std::string& retention) const {
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAIL2.DAT", "TideWell.Log"})) << what;
    EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
              "earlier\r\n" + Block(retention, Killed("MAIL1.DAT", 100), 1, 2))
        << what;
  }
  /// Runs the words here and expects them to do nothing but say so.
  void ExpectNothingDone(const std::vector<std::string>& words, int status,
                         const std::string& error_line) const {
    const RunResult run = dir.Run(words);
    EXPECT_EQ(run.status, status) << error_line;
    EXPECT_EQ(run.out, "") << error_line;
    EXPECT_EQ(run.err, error_line);
    ExpectUntouched(error_line);
  }
  std::string log;  // the log's bytes before the command
  ScratchDir dir;
};

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_MAIL_DIR_H_
