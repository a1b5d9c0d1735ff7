// What the scratch directory does the same way on every system: the dates
// it gives its files, and writing and reading them.
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

// Holds for 0 to 99 only: 7 gives "07", but 100 would put the character after '9' first.
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

time_t NoonDaysAgo(int days_ago) {
  const time_t now = time(nullptr);
  struct tm parts = *std::localtime(&now);
  // The day may drop to zero or below, and mktime carries it into earlier months: 3 March less 5
  // is day -2, which is 26 February in a common year.
  parts.tm_mday -= days_ago;
  parts.tm_hour = 12;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  // Lets mktime work out summer time for the target date; today's flag could move noon by an hour.
  parts.tm_isdst = -1;
  return mktime(&parts);
}

std::string ListedDate(time_t when) {
  const struct tm parts = *std::localtime(&when);
  const int year = parts.tm_year + 1900;
  // A year before 2000 is cut to two digits, so 1999 ends in "99" and 2026 in "2026".
  return TwoDigits(parts.tm_mon + 1) + "-" + TwoDigits(parts.tm_mday) + "-" +
         (year < 2000 ? TwoDigits(year - 1900) : std::to_string(year));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  // The temporary stream closes at the end of this statement, so the bytes are written before a
  // caller sets the file's time.
  std::ofstream(At(name), std::ios::binary) << content;
}

void ScratchDir::WriteDatedDaysAgo(const std::string& name, int days_ago) const {
  Write(name);
  // Must follow the write, which would set the time to now.
  SetTime(name, NoonDaysAgo(days_ago));
}

std::string ScratchDir::Read(const std::string& name) const { return ReadWholeFile(At(name)); }

RunResult ScratchDir::Run(const std::vector<std::string>& arguments, bool remove_first) const {
  RunOptions options;
  options.arguments = arguments;
  options.remove_first = remove_first;
  return Run(options);
}

ScratchDir::RunOptions UnderStrace(const std::string& trace,
                                   const std::vector<std::string>& words) {
  ScratchDir::RunOptions options;
  options.wrapper = {"strace", "-f", "-qq", "-o", trace};
  options.wrapper.insert(options.wrapper.end(), words.begin(), words.end());
  // LeakSanitizer cannot work in a process that is being traced.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  return options;
}

ScratchDir::RunOptions UnderFaketime(const std::string& offset, bool files_keep_times) {
  ScratchDir::RunOptions options;
  options.wrapper = {"faketime", "-f", offset};
  // faketime preloads its library ahead of ASan's runtime, which would otherwise refuse to start.
  options.environment = {{"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  if (files_keep_times) options.environment.emplace_back("NO_FAKE_STAT", "1");
  return options;
}

int CallsBeforeTheRunsStart(const std::string& trace, const std::string& call) {
  static const std::string kStart = "openat(AT_FDCWD, \".\", O_RDONLY|O_CLOEXEC|O_DIRECTORY)";
  std::istringstream lines(trace);
  int before = 0;
  for (std::string line; std::getline(lines, line);) {
    // Tested before the count, so the opening itself is not counted even when call is "openat". A
    // trace without it gives -1, not 0.
    if (line.find(kStart) != std::string::npos) return before;
    // With -f a process number may precede the call, hence the two forms; the "(" keeps "unlink"
    // from matching "unlinkat".
    if (line.find(" " + call + "(") != std::string::npos || line.rfind(call + "(", 0) == 0) {
      ++before;
    }
  }
  return -1;
}

std::string WithoutStraceRemarks(const std::string& err) {
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    const size_t end = err.find('\n', start);
    // Keeps the newline with its line; a last line without one is taken to the end.
    const std::string line = err.substr(start, end == std::string::npos ? end : end - start + 1);
    if (line.rfind("strace: ", 0) != 0) kept += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

}  // namespace tidewell::testing
