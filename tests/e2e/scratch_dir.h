// Helpers for tests that run against the real operating system: a fresh
// temporary directory that removes itself, files dated at noon local time a
// given number of days ago, and a run of the real tidewell binary in it.
#ifndef TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_
#define TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_

#include <ctime>
#include <string>
#include <vector>

namespace tidewell::testing {

/// Noon local time, `days_ago` days before today (negative: after today).
time_t NoonDaysAgo(int days_ago);

/// "MM-DD-YYYY" (or "MM-DD-YY" before 2000) of a time, as the listing shows it.
std::string ListedDate(time_t when);

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the process did not exit
};

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& content = "") const;
  void WriteDatedDaysAgo(const std::string& name, int days_ago) const;
  void SetTime(const std::string& name, time_t when) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// Names in the directory, sorted.
  std::vector<std::string> Names() const;

  /// Runs tidewell here with the arguments; stdin from /dev/null, stdout
  /// into a file.
  RunResult Run(const std::vector<std::string>& arguments = {}) const;

 private:
  std::string path_;
};

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_
