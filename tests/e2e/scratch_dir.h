// Helpers for tests that run against the real operating system: a fresh
// temporary directory that removes itself, files dated at noon local time a
// given number of days ago, and a run of the real tidewell binary in it.
#ifndef TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_
#define TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_

#include <sys/types.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::testing {

/// Noon local time, `days_ago` days before today (negative: after today).
time_t NoonDaysAgo(int days_ago);

/// "MM-DD-YYYY" (or "MM-DD-YY" before 2000) of a time, as the listing shows it.
std::string ListedDate(time_t when);

/// The bytes of a file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

/// True when `program` is found on the PATH.
bool OnPath(const std::string& program);

/// Where a run moves the mail files it removes, until the next run.
inline const std::string kHoldingPlace = ".TideWell.Hold";

/// The user and group ids of the account "nobody".
inline constexpr unsigned kNobody = 65534;
/// A wrapper (RunOptions::wrapper) that runs tidewell as nobody, for a test
/// run as root that needs an account without root's rights.
inline const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups"};

/// Another program that opens a file beside the run or the claim a test
/// holds: a child process that opens `path` for writing (appending a byte
/// with `append`, else for reading and writing, writing nothing) and tells
/// whether the file it got still has its one name, or was removed from
/// under it. It keeps none of the test's descriptors but its pipe: one
/// inherited with a lease on it would hold the lease for the child too, and
/// its open would wait for its own lease.
class NamedOpener {
 public:
  NamedOpener(const std::string& path, bool append);
  ~NamedOpener();
  NamedOpener(const NamedOpener&) = delete;
  NamedOpener& operator=(const NamedOpener&) = delete;
  /// Waits for the child's answer: true when the file it opened (and, with
  /// `append`, wrote) has its name. False too when it could not open it.
  bool GotTheNamedFile();
  /// Waits for the child to end; true when it ended with status 0.
  bool EndedCleanly();

 private:
  pid_t pid_ = -1;
  int answer_ = -1;
  int status_ = -1;
};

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
  /// Names in the directory, sorted: the mail directory as a listing of
  /// Brix's sees it, without the holding place of the runs' removals.
  std::vector<std::string> Names() const;
  /// Names in the holding place, sorted; none when there is none.
  std::vector<std::string> Held() const;

  /// How the child that runs tidewell is set up.
  struct RunOptions {
    std::vector<std::string> arguments;
    /// Remove the directory after the child has made it its current
    /// directory and before tidewell starts.
    bool remove_first = false;
    /// RLIMIT_FSIZE in bytes, when not negative.
    long file_size_limit = -1;
    /// Start tidewell with these standard descriptors closed.
    bool close_stdin = false;
    bool close_stdout = false;
    /// Standard output to /dev/null, as in a crontab line; `out` stays empty.
    bool stdout_to_null = false;
    /// Standard output to this file instead ("/dev/full"), when set.
    std::string stdout_to;
    /// Standard output on a pipe whose reading end is closed before the run.
    bool stdout_to_closed_pipe = false;
    /// Set in the child's environment after LC_ALL=C, which every run gets
    /// so that the screen bytes are the raw code page 437 ones.
    std::vector<std::pair<std::string, std::string>> environment;
    /// A program and its words that run tidewell (strace, setpriv); found
    /// on the PATH.
    std::vector<std::string> wrapper;
  };

  /// Runs tidewell here with the arguments; stdin from /dev/null, stdout
  /// and stderr into files. A run that has not ended after 30 seconds is
  /// killed and reported with status -1.
  RunResult Run(const std::vector<std::string>& arguments = {}, bool remove_first = false) const;
  RunResult Run(const RunOptions& options) const;

  /// Starts tidewell here with its standard output on a pipe, and returns
  /// at once. With `room` set, the pipe holds only that many more bytes
  /// until the test reads, so the run waits in its first write past them.
  struct Started {
    pid_t pid;
    int out;        // read end of the pipe
    size_t filler;  // bytes put in the pipe ahead of the run's output
  };
  Started Start(const std::vector<std::string>& arguments = {}, size_t room = 0) const;

 private:
  std::string path_;
};

/// Options for a run under strace, which writes its trace to `trace`
/// ("/dev/null" when the test does not read it) and is given `words` after
/// its own (-e trace=..., -e inject=...). LeakSanitizer cannot work under a
/// tracer; the sanitized build's runs here go without it.
ScratchDir::RunOptions UnderStrace(const std::string& trace,
                                   const std::vector<std::string>& words = {});

/// Options for a run under faketime, its clock `offset` ahead ("+200d"). A
/// sanitized build's runtime must come first, and faketime's comes before
/// it: the link order is not checked. With `files_keep_times`
/// (NO_FAKE_STAT=1) the files keep their own time stamps, as under a real
/// clock set ahead; without it faketime moves what fstat and lstat say of
/// them with the clock.
ScratchDir::RunOptions UnderFaketime(const std::string& offset, bool files_keep_times = true);

/// A run's standard error under strace, strace's own remarks ("strace: "
/// lines) taken off: the run's words, byte for byte.
std::string WithoutStraceRemarks(const std::string& err);

/// How many calls of `call` come before the program's own first one in the
/// strace output `trace` (made with -e trace=openat,CALL): the loader's,
/// which end where the run opens its directory. -1 when the trace does not
/// show that open.
int CallsBeforeTheRunsStart(const std::string& trace, const std::string& call);

/// Waits for a started run, reading the rest of its output.
RunResult Finish(ScratchDir::Started started, std::string out_so_far = "");

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_SCRATCH_DIR_H_
