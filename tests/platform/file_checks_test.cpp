/*
 * Drives the file rules with lambdas and plain facts in place of system calls, so that a file
 * appearing between two attempts, or a write cut short, can be played on demand. Each row scripts
 * what the attempts or writes give back, and the tests check the result together with the calls or
 * bytes behind it. The scripts are read with at(), so a call beyond the script throws and fails
 * the test.
 */
#include "platform/file_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tidewell {
namespace {

// The operation returned is that of the last attempt: after kExists a second attempt follows
// without make, and its failure counts as one of kOpen.
TEST(OpenOrCreate, ACreateThatFindsTheFileOpensItInstead) {
  static const struct {
    const char* what;
    bool create;
    std::vector<OpenAttempt> outcomes;  // of the attempts, in turn
    std::vector<bool> makes;            // what each attempt was asked
    FileOperation operation;
  } kCases[] = {
      {"open, found", false, {OpenAttempt::kOpened}, {false}, FileOperation::kOpen},
      {"open, failed", false, {OpenAttempt::kFailed}, {false}, FileOperation::kOpen},
      {"create, made", true, {OpenAttempt::kOpened}, {true}, FileOperation::kCreate},
      {"create, failed", true, {OpenAttempt::kFailed}, {true}, FileOperation::kCreate},
      {"create, made meanwhile, opened",
       true,
       {OpenAttempt::kExists, OpenAttempt::kOpened},
       {true, false},
       FileOperation::kOpen},
      {"create, made meanwhile, open failed",
       true,
       {OpenAttempt::kExists, OpenAttempt::kFailed},
       {true, false},
       FileOperation::kOpen},
  };
  for (const auto& c : kCases) {
    std::vector<bool> asked;
    const FileOperation operation = OpenOrCreate(c.create, [&](bool make) {
      asked.push_back(make);
      // The attempt was noted just before, so the first call finds one element and takes outcome
      // 0.
      return c.outcomes.at(asked.size() - 1);
    });
    EXPECT_EQ(asked, c.makes) << c.what;
    EXPECT_EQ(operation, c.operation) << c.what;
  }
}

// Each refused row differs from the good one in a single fact, so each fact is shown to be enough
// for a refusal.
TEST(CheckOpenedLog, OnlyARegularFileOfOneNameTheOwnerMayWrite) {
  static const struct {
    const char* what;
    OpenedFileFacts facts;
    DosError error;
  } kCases[] = {
      {"regular, one name, writable", {true, 1, true}, DosError::kNone},
      {"not regular", {false, 1, true}, DosError::kAccessDenied},
      {"a hard link", {true, 2, true}, DosError::kAccessDenied},
      {"read-only", {true, 1, false}, DosError::kAccessDenied},
  };
  for (const auto& c : kCases) {
    const Status status = CheckOpenedLog(c.facts);
    EXPECT_EQ(status.code(), c.error) << c.what;
    // The platform's own refusal: no system words.
    EXPECT_EQ(status.words(), "") << c.what;
  }
}

TEST(WriteAll, ShortWritesGoOnAndAFailureSaysWhatWentIn) {
  static const struct {
    const char* what;
    std::vector<WriteStep> steps;  // what each write does
    // What WriteAll returns: 0, the write's own error such as 28, or the 99 passed in when a write
    // takes nothing yet reports no error.
    uint32_t error;
    std::string written;
  } kCases[] = {
      {"one write", {{6, 0}}, 0, "abcdef"},
      {"short writes", {{2, 0}, {1, 0}, {3, 0}}, 0, "abcdef"},
      {"a failure part way", {{2, 0}, {0, 28}}, 28, "ab"},
      {"a write that takes nothing", {{4, 0}, {0, 0}}, 99, "abcd"},
  };
  for (const auto& c : kCases) {
    std::string written;
    size_t call = 0;
    const auto write = [&](std::string_view rest) {
      WriteStep step = c.steps.at(call++);
      step.taken = std::min(step.taken, rest.size());
      written.append(rest.substr(0, step.taken));
      return step;
    };
    size_t placed = 0;
    EXPECT_EQ(WriteAll("abcdef", write, 99, placed), c.error) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    // The count holds on failure too: two bytes and then error 28 leave placed at 2.
    EXPECT_EQ(placed, c.written.size()) << c.what;
  }
}

}  // namespace
}  // namespace tidewell
