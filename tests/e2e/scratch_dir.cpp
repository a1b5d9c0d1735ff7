/*
 * Gives a test a throwaway directory and runs the real binary in it as a child process, collecting
 * its output and exit status. The words and environment of a run are laid out before the fork, the
 * child then rearranges its descriptors and execs, and the parent reads pipes until they end
 * before it reaps the child. Run does all of this in one call, while Start hands the process and
 * pipe to the caller, who ends the run with Finish. Beside these stand probes of what the kernel
 * and file system offer, and a second process that opens a file while a test holds it.
 */
#include "e2e/scratch_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/harness_run.h"

namespace tidewell::testing {

// The name goes into a shell line unquoted, so it must be a plain word.
bool OnPath(const std::string& program) {
  const std::string command = "command -v " + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// With a null attribute, size 0 and the version flag, the call only answers with a number: no
// ruleset is made, so there is no descriptor to close.
bool KernelHasLandlock() {
#if defined(SYS_landlock_create_ruleset)
  // LANDLOCK_CREATE_RULESET_VERSION: the ABI, or an error without Landlock.
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U << 0) >= 1;
#else
  return false;
#endif
}

namespace {

std::string ConfinementLine() {
#if defined(SYS_landlock_create_ruleset)
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U << 0);
  // Taken at once, since building the strings below may change errno.
  const int error = errno;
  if (abi >= 1) {
    return "ok    confinement: Landlock ABI " + std::to_string(abi) +
           ", each run held to its directory by the kernel\n";
  }
  const std::string call = std::string("(landlock_create_ruleset: ") + std::strerror(error) + ")\n";
  if (error == ENOSYS) {
    return "note  confinement: none, this kernel has no Landlock, or a filter hides it " + call;
  }
  if (error == EOPNOTSUPP) return "note  confinement: none, Landlock is off in this kernel " + call;
  return "note  confinement: none, a filter refuses Landlock " + call;
#else
  return "note  confinement: none, this build has no Landlock\n";
#endif
}

}  // namespace

std::string InUseLineHere() {
  // The scratch directories' file system, asked with a file of our own.
  std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-lease-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  // Closed before the lease is asked for: a read lease is refused while the file is open for
  // writing, and is granted only on a descriptor opened read-only, hence the second open.
  close(fd);
  const int reading = open(pattern.c_str(), O_RDONLY);
  const int granted = fcntl(reading, F_SETLEASE, F_RDLCK);
  // Saved before close and unlink, which may overwrite it.
  const int error = errno;
  close(reading);
  unlink(pattern.c_str());
  if (granted == 0) {
    return "ok    in-use check: leases, each mail file's lease tells whether another program has "
           "it open\n";
  }
  return "note  in-use check: none, this file system grants no leases (NFS, FUSE...) "
         "(F_SETLEASE: " +
         std::string(std::strerror(error)) +
         "): a mail file another program has open is removed as any other\n";
}

std::string ConfinementLineHere() { return InUseLineHere() + ConfinementLine(); }

ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads to the end before pclose, so a tool with much to say is neither blocked on a full pipe
  // nor cut off. Standard error arrives mixed into the same text.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Appended in one string: a literal + a temporary string makes GCC 12 at
// -O3 warn of a memcpy that may overlap (-Werror=restrict), where none can.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  quoted += word;
  quoted += '\'';
  return quoted;
}

std::string Harness(const char* name) {
  std::string path = TIDEWELL_SOURCE_DIR;
  path += "/tests/harness/";
  path += name;
  return path;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-test-XXXXXX").string();
  // The directory is made with mode 0700; a test that runs tidewell as another account must open
  // it up first.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Give back any write bit a test took away, so everything can go.
  for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Setting permissions follows a link, so a link is passed over: one to /etc/passwd would
    // otherwise have its target changed. A directory is reached here before the iterator descends
    // into it, so one left at 0311 becomes listable in time.
    if (!e.is_symlink()) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::SetTime(const std::string& name, time_t when) const {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  // Dates a link itself and not its target; works on directories too.
  if (utimensat(AT_FDCWD, At(name).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat " + name);
  }
}

bool ScratchDir::Exists(const std::string& name) const {
  struct stat st {};
  // lstat, so a link counts as existing even when its target is gone.
  return lstat(At(name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    if (e.path().filename() == kHoldingPlace) continue;
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchDir::Held() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error argument a holding place that does not exist gives an empty loop instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(At(kHoldingPlace), error)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The words and the environment of a run, made before the fork: the child
// of a test with threads of its own (a run held in one while another looks
// at it) may allocate nothing, since another thread may have held the
// allocator's lock at the fork, and under the sanitizers nothing frees it.
struct Exec {
  explicit Exec(const ScratchDir::RunOptions& options) {
    words = options.wrapper;
    words.emplace_back(TIDEWELL_BINARY);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    // argv points into the strings of words, so words must be complete by now and must not change
    // afterwards; the same holds for envp and variables. A copied Exec would still point into the
    // one it was copied from.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A variable the run's options set stands over LC_ALL=C, set first.
    std::map<std::string, std::string> set = {{"LC_ALL", "C"}};
    for (const auto& [name, value] : options.environment) set[name] = value;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view line(*entry);
      // An inherited variable that is also in the set is dropped, so each set name appears once:
      // with LC_ALL=de_DE in the test's own environment, the child gets LC_ALL=C alone.
      if (!set.contains(std::string(line.substr(0, line.find('='))))) variables.emplace_back(line);
    }
    for (const auto& [name, value] : set) variables.push_back(name + "=" + value);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<char*> argv;
  std::vector<std::string> variables;
  std::vector<char*> envp;
};

// In the child: the standard handles, the directory, then tidewell, with
// calls that allocate nothing.
[[noreturn]] void ExecTidewell(const std::string& dir, int out, int err,
                               const ScratchDir::RunOptions& options, Exec& exec) {
  // Zero is a real limit; only a negative value leaves the limit alone. It survives the exec, and
  // so binds tidewell.
  if (options.file_size_limit >= 0) {
    const struct rlimit limit {
      static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  // Start passes -1, which leaves the child on the test's own standard error.
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (chdir(dir.c_str()) != 0) _exit(127);
  // Must follow the chdir, so that the process stands in a directory that no longer exists. rmdir
  // takes only an empty one, so the test may put nothing there.
  if (options.remove_first && rmdir(dir.c_str()) != 0) _exit(126);
  // The redirections of standard output are applied in turn, so where several are set the last one
  // holds.
  if (options.stdout_to_null) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
  }
  if (!options.stdout_to.empty()) {
    const int to = open(options.stdout_to.c_str(), O_WRONLY);
    dup2(to, STDOUT_FILENO);
  }
  if (options.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(125);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
  }
  // Closed only after the opens above, which would otherwise be given the freed numbers.
  if (options.close_stdin) close(STDIN_FILENO);
  if (options.close_stdout) close(STDOUT_FILENO);
  execvpe(exec.argv[0], exec.argv.data(), exec.envp.data());
  _exit(127);
}

// The exit status, or -1 for a child that did not exit by itself: killed by
// a signal, or still running after 30 seconds.
int ExitStatus(pid_t child) {
  int wait_status = 0;
  // Polls every 10 ms, so the limit is reached after 3000 sleeps. The killed child is still waited
  // for, so that no zombie remains.
  for (int waited_ms = 0;; waited_ms += 10) {
    const pid_t done = waitpid(child, &wait_status, WNOHANG);
    if (done == child) break;
    if (done < 0) return -1;
    if (waited_ms >= 30000) {
      kill(child, SIGKILL);
      waitpid(child, &wait_status, 0);
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

NamedOpener::NamedOpener(const std::string& path, bool append) {
  int told[2];
  if (pipe(told) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(told[0]);
    const unsigned kept = static_cast<unsigned>(told[1]);
    // Closes everything from 3 up except the pipe: with the pipe at 5, that is 3 to 4 and then 6
    // upwards. At 3 the first range would be empty and backwards, so it is skipped.
    if (kept > 3) close_range(3, kept - 1, 0);
    close_range(kept + 1, ~0U, 0);
    // No O_CREAT: a name that is gone makes the open fail, and the answer is then 'n'.
    const int fd = open(path.c_str(), append ? O_WRONLY | O_APPEND : O_RDWR);
    struct stat st {};
    const bool named =
        fd >= 0 && (!append || write(fd, "x", 1) == 1) && fstat(fd, &st) == 0 && st.st_nlink == 1;
    const char answer = named ? 'y' : 'n';
    // Status 0 means that the answer was sent, whichever it was.
    _exit(write(told[1], &answer, 1) == 1 ? 0 : 1);
  }
  // Without this a child that died unanswered would leave GotTheNamedFile waiting forever instead
  // of reading the pipe's end.
  close(told[1]);
  answer_ = told[0];
}

NamedOpener::~NamedOpener() {
  (void)EndedCleanly();
  if (answer_ >= 0) close(answer_);
}

// The answer is one byte and is used up by reading it, so a second call returns false.
bool NamedOpener::GotTheNamedFile() {
  char answer = 0;
  return answer_ >= 0 && read(answer_, &answer, 1) == 1 && answer == 'y';
}

bool NamedOpener::EndedCleanly() {
  if (pid_ > 0) {
    waitpid(pid_, &status_, 0);
    // Marks the child as reaped: later calls, the destructor's among them, answer from the kept
    // status. Its initial -1 does not count as a normal exit.
    pid_ = -1;
  }
  return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

RunResult ScratchDir::Run(const RunOptions& options) const {
  // Pipes rather than files, so that a file-size limit set for the run
  // holds for its log alone.
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  Exec exec(options);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    close(err[0]);
    ExecTidewell(path_, out[1], err[1], options, exec);
  }
  // The parent's copies of the write ends must go, or the reads below would never see the end of
  // the output.
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Both pipes are watched together: reading one to its end first could hang on a child blocked
  // writing to the other.
  struct pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  // The 30 seconds count anew from the latest output, and ExitStatus then allows up to 30 more.
  for (int open_ends = 2; open_ends > 0;) {
    // A run that hangs ends the wait after 30 seconds; ExitStatus kills it.
    if (poll(ends, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(ends[i].fd);
        // poll passes over a negative descriptor, so the finished pipe is no longer reported.
        ends[i].fd = -1;
        --open_ends;
      }
    }
  }
  result.status = ExitStatus(child);
  for (const struct pollfd& end : ends) {
    if (end.fd >= 0) close(end.fd);
  }
  return result;
}

ScratchDir::Started ScratchDir::Start(const std::vector<std::string>& arguments,
                                      size_t room) const {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  size_t filler = 0;
  if (room > 0) {
    const int capacity = fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
    if (capacity < 0 || static_cast<size_t>(capacity) <= room) {
      throw std::runtime_error("F_SETPIPE_SZ");
    }
    // With a capacity of 4096 and room for 100, 3996 filler bytes go in. That is less than the
    // pipe holds, so the write cannot block although nobody reads yet.
    filler = static_cast<size_t>(capacity) - room;
    const std::string bytes(filler, '#');
    if (write(pipe_ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(filler)) {
      throw std::runtime_error("filling the pipe");
    }
  }
  RunOptions options;
  options.arguments = arguments;
  Exec exec(options);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    ExecTidewell(path_, pipe_ends[1], -1, options, exec);
  }
  close(pipe_ends[1]);
  // The caller now owns the process and the read end; Finish closes the one and reaps the other.
  return Started{child, pipe_ends[0], filler};
}

// A test that has already read filler must lower `filler` by as much, or that many bytes of real
// output are thrown away here. The reads have no time limit: ExitStatus starts counting once the
// output has ended. `err` stays empty.
RunResult Finish(ScratchDir::Started started, std::string out_so_far) {
  RunResult result;
  result.out = std::move(out_so_far);
  // Whatever filler is still in the pipe comes first.
  for (char c; started.filler > 0 && read(started.out, &c, 1) == 1;) --started.filler;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(started.out, buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(started.out);
  result.status = ExitStatus(started.pid);
  return result;
}

}  // namespace tidewell::testing
