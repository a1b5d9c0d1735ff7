// Who holds a file's locks, read from the lines of /proc/locks.
#include "platform/posix/posix_lock_holders.h"

#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Only the device and the inode are filled in, the two things a line of /proc/locks tells a file
// by; the rest stays zero.
struct stat FileAt(unsigned major_number, unsigned minor_number, ino_t inode) {
  struct stat st {};
  st.st_dev = makedev(major_number, minor_number);
  st.st_ino = inode;
  return st;
}

TEST(LockHolders, TheLinesThatNameTheFileAndHoldIt) {
  // The lines write the device's major and minor in hexadecimal but the inode in decimal, so this
  // file is fe:00:10952899 in the cases below.
  const struct stat file = FileAt(0xfe, 0x00, 10952899);
  // The rows that expect no pid mostly differ from the first in one field: an inode one less,
  // minor 01 for 00, or a device that is not hexadecimal. The arrow marks a process still waiting
  // for the lock, so 6 is not listed beside 5.
  static const struct {
    const char* what;
    const char* locks;
    std::vector<pid_t> pids;
  } kCases[] = {
      {"a flock", "1: FLOCK  ADVISORY  WRITE 31055 fe:00:10952899 0 EOF\n", {31055}},
      {"a shared flock", "1: FLOCK  ADVISORY  READ 31055 fe:00:10952899 0 EOF\n", {31055}},
      {"a POSIX lock", "3: POSIX  ADVISORY  WRITE 77 fe:00:10952899 0 EOF\n", {77}},
      {"another file", "1: FLOCK  ADVISORY  WRITE 31055 fe:00:10952898 0 EOF\n", {}},
      {"another device", "1: FLOCK  ADVISORY  WRITE 31055 fe:01:10952899 0 EOF\n", {}},
      {"a waiter holds nothing",
       "1: FLOCK  ADVISORY  WRITE 5 fe:00:10952899 0 EOF\n"
       "1: -> FLOCK  ADVISORY  WRITE 6 fe:00:10952899 0 EOF\n",
       {5}},
      {"the run itself is left out", "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952899 0 EOF\n", {}},
      {"one holder named once",
       "1: FLOCK  ADVISORY  READ 9 fe:00:10952899 0 EOF\n"
       "2: FLOCK  ADVISORY  READ 9 fe:00:10952899 0 EOF\n",
       {9}},
      {"two holders",
       "1: FLOCK  ADVISORY  READ 9 fe:00:10952899 0 EOF\n"
       "2: FLOCK  ADVISORY  READ 10 fe:00:10952899 0 EOF\n",
       {9, 10}},
      {"a line cut short", "1: FLOCK  ADVISORY  WRITE 31055\n", {}},
      {"a device that is no number", "1: FLOCK  ADVISORY  WRITE 3 zz:00:10952899 0 EOF\n", {}},
      {"no newline at the end", "1: FLOCK  ADVISORY  WRITE 8 fe:00:10952899 0 EOF", {8}},
  };
  for (const auto& c : kCases) {
    std::vector<pid_t> pids;
    // 4242 is given as the run's own pid, which is why the row with that pid expects nobody.
    for (const LockHolder& holder : HoldersInProcLocks(c.locks, file, 4242)) {
      pids.push_back(holder.pid);
    }
    // The vectors compare in order too: holders come in the order of their lines, 9 before 10.
    EXPECT_EQ(pids, c.pids) << c.what;
  }
}

TEST(LockHolders, LeasesAreToldFromLocks) {
  const struct stat file = FileAt(8, 1, 99);
  // Both lines name the same file, so only the kind asked for separates them. READ gives a holder
  // that is not exclusive, WRITE one that is.
  const std::string locks =
      "1: LEASE  ACTIVE    READ  5678 08:01:99 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 1234 08:01:99 0 EOF\n";
  const std::vector<LockHolder> leases = HoldersOf(locks, file, HoldKind::kLease);
  ASSERT_EQ(leases.size(), 1u);
  EXPECT_EQ(leases[0].pid, 5678);
  EXPECT_FALSE(leases[0].exclusive);
  const std::vector<LockHolder> held = HoldersOf(locks, file, HoldKind::kLock);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].pid, 1234);
  EXPECT_TRUE(held[0].exclusive);
}

// A process this test cannot see (no such pid): told a run by a run's two
// locks, the directory's exclusive one and another file's.
TEST(LockHolders, ARunIsTheDirectorysExclusiveHolderThatLocksAnotherFile) {
  const struct stat directory = FileAt(8, 1, 100);
  // Linux gives out no pid above 4194304, so this one can never belong to a live process and the
  // answer has to come from the lock lines alone.
  constexpr pid_t kUnseen = 0x3ffffff0;
  const std::string pid = std::to_string(kUnseen);
  static const struct {
    const char* what;
    std::string locks;
    bool exclusive;
    bool run;
  } kCases[] = {
      {"the log locked too", "1: FLOCK  ADVISORY  WRITE " + pid + " 08:01:101 0 EOF\n", true, true},
      {"nothing else locked", "", true, false},
      {"another file system's file", "1: FLOCK  ADVISORY  WRITE " + pid + " 08:02:101 0 EOF\n",
       true, false},
      {"a shared lock of the other file", "1: FLOCK  ADVISORY  READ " + pid + " 08:01:101 0 EOF\n",
       true, false},
      {"a shared hold of the directory", "1: FLOCK  ADVISORY  WRITE " + pid + " 08:01:101 0 EOF\n",
       false, false},
  };
  // The directory's own lock is not in the text; the holder's exclusive flag stands for it. A run
  // needs that flag and a WRITE line for another inode on the same device: 08:01:101 beside the
  // directory's 08:01:100 passes, 08:02:101 does not.
  for (const auto& c : kCases) {
    LockHolder holder;
    holder.pid = kUnseen;
    holder.exclusive = c.exclusive;
    EXPECT_EQ(IsARun(c.locks, holder, directory), c.run) << c.what;
  }
}

TEST(LockHolders, TheWordsNameEachHolderOrSayNobodyIsKnown) {
  // With no holders the last argument comes back as it is, without the verb phrase added.
  EXPECT_EQ(HoldersWords({}, "holds it", "the system does not say who holds it"),
            "the system does not say who holds it");
  // Pid 0 stands for a holder whose process cannot be named.
  LockHolder hidden;
  hidden.pid = 0;
  EXPECT_EQ(HoldersWords({hidden}, "holds it", ""), "a process this system does not show holds it");
  LockHolder self;
  // The test's own process is sure to exist and its uid is known. Only the start and the end of
  // the words are checked, since what stands in the parentheses is left open.
  self.pid = getpid();
  const std::string words = HoldersWords({self}, "holds it", "");
  EXPECT_EQ(words.rfind("process " + std::to_string(getpid()) + " (", 0), 0u) << words;
  EXPECT_TRUE(words.ends_with(" of uid " + std::to_string(geteuid()) + " holds it")) << words;
}

}  // namespace
}  // namespace tidewell
