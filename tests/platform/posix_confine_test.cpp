// The kernel's hold on a run: a child process confines itself to one
// directory, and the calls a fault could make outside it are refused, while
// the same calls inside it, and the platform's own, go through.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness_run.h"
#include "e2e/scratch_dir.h"
#include "platform/system_platform.h"

namespace tidewell {
namespace {

using testing::KernelHasLandlock;
using testing::ScratchDir;

enum class Act { kRead, kWrite, kCreate, kRemove, kList };

// 0 when the call goes through, its errno otherwise.
int Try(Act act, const std::string& dir) {
  int fd = -1;
  switch (act) {
    case Act::kRead:
      fd = open((dir + "/MAIL1.DAT").c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      break;
    case Act::kWrite:
      fd = open((dir + "/MAIL1.DAT").c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
      break;
    case Act::kCreate:
      fd = open((dir + "/new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      break;
    case Act::kRemove:
      return unlink((dir + "/MAIL2.DAT").c_str()) == 0 ? 0 : errno;
    case Act::kList:
      fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      break;
  }
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// In a child: enters `run`, confines itself, then makes each act in `run`
// and in `other` and its run's own calls through the platform; the errnos
// come back over a pipe, in that order.
std::vector<int> ConfinedChild(const std::string& run, const std::string& other, bool may_change,
                               const std::vector<Act>& acts) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::vector<int> results;
    if (chdir(run.c_str()) != 0) _exit(2);
    const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
    results.push_back(platform->ConfineToRunDirectory(may_change) ? 1 : 0);
    for (const Act act : acts) results.push_back(Try(act, run));
    for (const Act act : acts) results.push_back(Try(act, other));
    // Outside, the time zone alone may be read.
    results.push_back(Try(Act::kList, "/etc"));
    const int zone = open("/etc/localtime", O_RDONLY | O_CLOEXEC);
    results.push_back(zone < 0 ? errno : 0);
    if (zone >= 0) close(zone);
    const ssize_t n = write(pipe_fds[1], results.data(), results.size() * sizeof(int));
    _exit(n < 0 ? 3 : 0);
  }
  close(pipe_fds[1]);
  std::vector<int> results(1 + 2 * acts.size() + 2, -1);
  size_t got = 0;
  const auto bytes = reinterpret_cast<char*>(results.data());
  const size_t want = results.size() * sizeof(int);
  for (ssize_t n; got < want && (n = read(pipe_fds[0], bytes + got, want - got)) > 0;) {
    got += static_cast<size_t>(n);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return results;
}

void Fill(const ScratchDir& dir) {
  dir.Write("MAIL1.DAT", "one");
  dir.Write("MAIL2.DAT", "two");
}

TEST(Confinement, CallsOutsideTheRunsDirectoryAreRefused) {
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  static const struct {
    const char* what;
    bool may_change;
    int inside[5];  // read, write, create, remove, list
  } kCases[] = {
      {"a run", true, {0, 0, 0, 0, 0}},
      {"a preview", false, {0, EACCES, EACCES, EACCES, 0}},
  };
  const std::vector<Act> acts = {Act::kRead, Act::kWrite, Act::kCreate, Act::kRemove, Act::kList};
  const bool zone_readable = std::getenv("TZ") == nullptr && access("/etc/localtime", R_OK) == 0;
  for (const auto& c : kCases) {
    ScratchDir run;
    ScratchDir other;
    Fill(run);
    Fill(other);
    const std::vector<int> results = ConfinedChild(run.path(), other.path(), c.may_change, acts);
    ASSERT_EQ(results.size(), 1 + 2 * acts.size() + 2) << c.what;
    EXPECT_EQ(results[0], 1) << c.what << ": not confined";
    for (size_t i = 0; i < acts.size(); ++i) {
      EXPECT_EQ(results[1 + i], c.inside[i])
          << c.what << ", act " << i << " inside: " << std::strerror(results[1 + i]);
      EXPECT_EQ(results[1 + acts.size() + i], EACCES)
          << c.what << ", act " << i
          << " in the other directory: " << std::strerror(results[1 + acts.size() + i]);
    }
    EXPECT_EQ(results[1 + 2 * acts.size()], EACCES) << c.what << ": /etc listed";
    // The zone the C library reads when TZ names none.
    if (zone_readable) {
      EXPECT_EQ(results.back(), 0)
          << c.what << ": /etc/localtime: " << std::strerror(results.back());
    }
    EXPECT_TRUE(other.Exists("MAIL2.DAT")) << c.what;
    EXPECT_FALSE(other.Exists("new.txt")) << c.what;
    EXPECT_EQ(other.Read("MAIL1.DAT"), "one") << c.what;
  }
}

// Everything a run does through the platform still works once confined:
// the listing, the look-ups, the log's create, read, append, cut back and
// sync, the removal; and the local time stays the zone's.
TEST(Confinement, TheRunsOwnCallsStillGoThrough) {
  if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  ScratchDir run;
  Fill(run);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const time_t noon = testing::NoonDaysAgo(3);
  run.SetTime("MAIL1.DAT", noon);
  struct tm expected {};
  localtime_r(&noon, &expected);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string failed;
    if (chdir(run.path().c_str()) != 0) _exit(2);
    const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
    if (!platform->ConfineToRunDirectory(true)) failed += "confine ";
    int names = 0;
    if (!platform->ReadDirectory([&names](std::string_view) { ++names; }).ok() || names != 4) {
      failed += "read-directory ";
    }
    DirectoryEntry entry;
    if (platform->LookUp("MAIL1.DAT", entry).code() != DosError::kNone ||
        entry.modified.hour != expected.tm_hour || entry.modified.day != expected.tm_mday) {
      failed += "look-up ";
    }
    std::unique_ptr<LogFile> file;
    size_t placed = 0;
    int64_t size = 0;
    char back[4];
    size_t got = 0;
    if (platform->OpenFile("TideWell.Log", true, file).code() != DosError::kNone ||
        file->Append("line\r\n", placed).code() != DosError::kNone ||
        file->Size(size).code() != DosError::kNone || size != 6 ||
        file->ReadAt(0, back, got).code() != DosError::kNone || got != 4 ||
        file->Truncate(4).code() != DosError::kNone || file->Sync().code() != DosError::kNone ||
        file->Close().code() != DosError::kNone) {
      failed += "log ";
    }
    // The claim opens the file and takes its lease under the confinement.
    DirectoryEntry held;
    std::unique_ptr<RemovalClaim> claim;
    if (platform->ClaimForRemoval("MAIL2.DAT", held, claim).code() != DosError::kNone ||
        claim->InUse() || claim->Remove().code() != DosError::kNone) {
      failed += "remove ";
    }
    const ssize_t n = write(pipe_fds[1], failed.data(), failed.size());
    _exit(n < 0 ? 3 : 0);
  }
  close(pipe_fds[1]);
  std::string failed;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    failed.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(failed, "");
  EXPECT_EQ(run.Read("TideWell.Log"), "line");
  EXPECT_FALSE(run.Exists("MAIL2.DAT"));
}

}  // namespace
}  // namespace tidewell
