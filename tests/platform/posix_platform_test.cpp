#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_errno.h"
#include "platform/system_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell {
namespace {

using testing::NamedOpener;
using testing::ScratchDir;

// The platform takes the current directory at start, so each test makes a
// fresh one its current directory first.
class PosixPlatformTest : public ::testing::Test {
 protected:
  // The old directory is noted before the change, as an absolute path, so the way back works from
  // wherever a test ends up.
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // gtest calls this before it destroys the fixture, so the process has left the scratch directory
  // by the time dir_ goes.
  void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

  // Reads the names first and looks each up afterwards, giving entries by name without the two dot
  // entries. It uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value
  // and so cannot stand in a function that returns one.
  std::map<std::string, DirectoryEntry> ReadAll(Platform& platform) {
    std::vector<std::string> names;
    EXPECT_EQ(platform
                  .ReadDirectory([&names](std::string_view name) {
                    // Copied into a string, so that the name does not depend on how long the
                    // view's bytes live.
                    if (name != "." && name != "..") names.emplace_back(name);
                  })
                  .code(),
              DosError::kNone);
    std::map<std::string, DirectoryEntry> by_name;
    for (const std::string& name : names) {
      // by_name[name] makes the default entry that LookUp then fills, so a failed look-up still
      // leaves its name in the map.
      EXPECT_EQ(platform.LookUp(name, by_name[name]).code(), DosError::kNone) << name;
    }
    return by_name;
  }

  ScratchDir dir_;
  char previous_[4096];
};

// The operation matters as much as the errno: ENOSPC is a full directory on a create but a full
// disk on a write, and ENOENT is a missing file on an open but a missing path on a create.
TEST(DosErrorFromErrno, OneMappingForEveryService) {
  static const struct {
    int error;
    FileOperation operation;
    DosError dos;
  } kCases[] = {
      {ENOENT, FileOperation::kOpen, DosError::kFileNotFound},
      {ENOENT, FileOperation::kCreate, DosError::kPathNotFound},
      {ENOTDIR, FileOperation::kOpen, DosError::kPathNotFound},
      {EMFILE, FileOperation::kCreate, DosError::kTooManyOpenFiles},
      {EACCES, FileOperation::kRemove, DosError::kAccessDenied},
      {EPERM, FileOperation::kRemove, DosError::kAccessDenied},
      {EROFS, FileOperation::kRemove, DosError::kAccessDenied},
      {ENOSPC, FileOperation::kCreate, DosError::kDirectoryFull},
      {EDQUOT, FileOperation::kCreate, DosError::kDirectoryFull},
      {ENOSPC, FileOperation::kWrite, DosError::kDiskFull},
      {EDQUOT, FileOperation::kWrite, DosError::kDiskFull},
      {EFBIG, FileOperation::kWrite, DosError::kDiskFull},
      {EAGAIN, FileOperation::kWrite, DosError::kLockViolation},
      {ETXTBSY, FileOperation::kOpen, DosError::kSharingViolation},
      {EIO, FileOperation::kWrite, DosError::kGeneralFailure},
      {EISDIR, FileOperation::kOpen, DosError::kGeneralFailure},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DosErrorFromErrno(c.error, c.operation), c.dos) << c.error;
  }
}

// One name of each kind: a regular file, a read-only one, a directory, a FIFO and a link. A
// look-up that followed links would show MAIL5.DAT as a regular file with MAIL1.DAT's date.
TEST_F(PosixPlatformTest, EntriesAsLstatSeesThem) {
  dir_.Write("MAIL1.DAT", "12345");
  dir_.SetTime("MAIL1.DAT", testing::NoonDaysAgo(3));
  dir_.Write("MAIL2.DAT");
  ASSERT_EQ(chmod("MAIL2.DAT", 0444), 0);
  ASSERT_EQ(mkdir("MAIL3.DAT", 0755), 0);
  ASSERT_EQ(mkfifo("MAIL4.DAT", 0644), 0);
  ASSERT_EQ(symlink("MAIL1.DAT", "MAIL5.DAT"), 0);
  // Against the target's 3 days, 400 lies 397 days further back. That is more than a leap year, so
  // the two dates fall in different years on whatever day the test runs.
  dir_.SetTime("MAIL5.DAT", testing::NoonDaysAgo(400));

  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  auto entries = ReadAll(platform);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries["MAIL1.DAT"].kind, EntryKind::kRegular);
  EXPECT_EQ(entries["MAIL1.DAT"].size, 5);
  EXPECT_EQ(entries["MAIL1.DAT"].modified.hour, 12);
  EXPECT_TRUE(entries["MAIL1.DAT"].owner_writable);
  // Mode 0444 lacks the owner's write bit, 0200, and the entry shows that bit.
  EXPECT_FALSE(entries["MAIL2.DAT"].owner_writable);
  EXPECT_EQ(entries["MAIL3.DAT"].kind, EntryKind::kDirectory);
  EXPECT_EQ(entries["MAIL4.DAT"].kind, EntryKind::kOther);
  EXPECT_EQ(entries["MAIL5.DAT"].kind, EntryKind::kSymlink);
  // The link's own date, not its target's.
  const time_t link_time = testing::NoonDaysAgo(400);
  struct tm parts {};
  localtime_r(&link_time, &parts);
  // tm_year counts from 1900, while the entry holds the full year.
  EXPECT_EQ(entries["MAIL5.DAT"].modified.year, parts.tm_year + 1900);
  EXPECT_EQ(entries["MAIL5.DAT"].modified.day, parts.tm_mday);
}

// A short name's path is made on the stack and a longer one's on the heap:
// every length about the edge between them is looked up as itself, and the
// sanitized build sees a byte written past the stack's.
TEST_F(PosixPlatformTest, NamesOfEveryLengthAboutTheShortPathAreLookedUp) {
  const auto owned = MakeSystemPlatform(0, nullptr);
  // Four letters, length - 8 of X and four more for .DAT make exactly length bytes: 12 gives
  // MAILXXXX.DAT. The file's size is its name's length, so a look-up that hit a neighbour would
  // show the wrong size. The shortened view has no zero byte behind it but the T, so a look-up
  // that ran on to the zero would find the whole name.
  for (size_t length = 12; length <= 20; ++length) {
    const std::string name = "MAIL" + std::string(length - 8, 'X') + ".DAT";
    dir_.Write(name, std::string(length, 'm'));
    DirectoryEntry entry;
    ASSERT_EQ(owned->LookUp(name, entry).code(), DosError::kNone) << name;
    EXPECT_EQ(entry.kind, EntryKind::kRegular) << name;
    EXPECT_EQ(entry.size, static_cast<int64_t>(length)) << name;
    // One byte less is another name, which is not there.
    EXPECT_EQ(owned->LookUp(std::string_view(name).substr(0, length - 1), entry).code(),
              DosError::kFileNotFound)
        << name;
  }
}

// The clock's hundredths are of the same instant as its second: a reading
// between two of the system's own, within one second, lies between theirs.
TEST(PosixClock, TheHundredthsAreTheSecondsFraction) {
  const auto owned = MakeSystemPlatform(0, nullptr);
  int compared = 0;
  // Goes on until 20 readings could be compared; the limit of 100000 tries keeps the loop finite.
  for (int i = 0; i < 100000 && compared < 20; ++i) {
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const ClockReading now = owned->Now();
    clock_gettime(CLOCK_REALTIME, &after);
    // Across a change of second the bounds turn round: 0.995 before and 0.003 after would ask for
    // at least 99 and at most 0.
    if (before.tv_sec != after.tv_sec) continue;
    // Dividing nanoseconds by 10000000 cuts to whole hundredths: 987654321 gives 98.
    ASSERT_GE(now.hundredths, static_cast<int>(before.tv_nsec / 10000000));
    ASSERT_LE(now.hundredths, static_cast<int>(after.tv_nsec / 10000000));
    ++compared;
  }
  // Without this the test would pass even if every reading had been skipped.
  EXPECT_EQ(compared, 20);
}

// What the delete's claim makes of user.DOSATTRIB beside the mode. The values are ones
// Samba 4.17 and Wine 8 wrote (tests/dos/dos_attrib_test.cpp has them
// all); the end-to-end runs let the producers themselves write them.
TEST_F(PosixPlatformTest, TheDosAttributesKeptBesideTheMode) {
  static const struct {
    const char* what;
    mode_t mode;
    // The binary values are built with their length, 24, since they start with a zero byte and
    // would otherwise end there.
    std::string value;  // "" for none
    bool owner_writable, read_only, hidden, system, archive;
  } kCases[] = {
      {"no value", 0644, "", true, false, false, false, false},
      {"no value, write bit clear", 0444, "", false, false, false, false, false},
      {"Samba +r, mode untouched", 0644,
       std::string("\0\0\5\0\5\0\0\0\x11\0\0\0\1\0\0\0\xe9\x84\x37\x82\x7e\x93\xdd\1", 24), true,
       true, false, false, false},
      {"Samba +rhsa", 0644,
       std::string("\0\0\5\0\5\0\0\0\x11\0\0\0\x27\0\0\0\xe9\x84\x37\x82\x7e\x93\xdd\1", 24), true,
       true, true, true, true},
      {"Wine +h +s +r", 0444, "0x6", false, false, true, true, false},
      {"a blank after the digits, as Samba reads it", 0444, "0x6 ", false, false, true, true,
       false},
      {"a value that cannot be read: the mode alone", 0444, "junk", false, false, false, false,
       false},
      {"a value too big to be one: the mode alone", 0644, "0x2" + std::string(400, '0'), true,
       false, false, false, false},
  };
  for (const auto& c : kCases) {
    dir_.Write("MAIL1.DAT");
    // The attribute goes on before the chmod below: setting a user attribute needs write
    // permission, which mode 0444 would deny to an ordinary user. File systems without such
    // attributes skip the test.
    if (!c.value.empty() &&
        setxattr("MAIL1.DAT", "user.DOSATTRIB", c.value.data(), c.value.size(), 0) != 0) {
      GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    ASSERT_EQ(chmod("MAIL1.DAT", c.mode), 0);
    const auto owned = MakeSystemPlatform(0, nullptr);
    DirectoryEntry entry;
    std::unique_ptr<RemovalClaim> claim;
    ASSERT_EQ(owned->ClaimForRemoval("MAIL1.DAT", entry, claim).code(), DosError::kNone) << c.what;
    // The write bit and the read-only attribute are reported apart. Samba's +r on mode 0644 gives
    // both as true, and Wine's 0x6 on mode 0444 gives both as false.
    EXPECT_EQ(entry.owner_writable, c.owner_writable) << c.what;
    EXPECT_EQ(entry.read_only, c.read_only) << c.what;
    EXPECT_EQ(entry.hidden, c.hidden) << c.what;
    EXPECT_EQ(entry.system, c.system) << c.what;
    EXPECT_EQ(entry.archive, c.archive) << c.what;
    // Makes the next case start from a new file; rewriting this one would keep its mode and its
    // attribute.
    ASSERT_EQ(unlink("MAIL1.DAT"), 0);
  }
}

// A multiset keeps repeats, so a name reported twice fails the comparison where a set would hide
// it. The link points nowhere and must be named all the same, as must the two dot entries.
TEST_F(PosixPlatformTest, TheReadingNamesEveryEntryOnce) {
  dir_.Write("KEEP");
  dir_.Write("long name with blanks.text");
  ASSERT_EQ(symlink("nowhere", dir_.At("LINK").c_str()), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  std::multiset<std::string> names;
  ASSERT_EQ(platform.ReadDirectory([&names](std::string_view name) { names.emplace(name); }).code(),
            DosError::kNone);
  EXPECT_EQ(names,
            (std::multiset<std::string>{".", "..", "KEEP", "LINK", "long name with blanks.text"}));
}

// Follows one log through two opens. The second also asks for a create, and the size of 7 it then
// finds shows that the existing content was kept.
TEST_F(PosixPlatformTest, OpenNeverTruncatesAndCreatesOnlyWhenAsked) {
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  std::unique_ptr<LogFile> file;
  EXPECT_EQ(platform.OpenFile("LOG", false, file).code(), DosError::kFileNotFound);
  ASSERT_EQ(platform.OpenFile("LOG", true, file).code(), DosError::kNone);
  size_t placed = 0;
  // The literal is split because d, e and f are hex digits and would otherwise be taken into the
  // \x1A escape. The byte 1Ah counts like any other: 3 + 1 + 3 gives 7.
  EXPECT_EQ(file->Append("abc\x1A"
                         "def",
                         placed)
                .code(),
            DosError::kNone);
  EXPECT_EQ(placed, 7u);
  EXPECT_EQ(file->Close().code(), DosError::kNone);

  ASSERT_EQ(platform.OpenFile("LOG", true, file).code(), DosError::kNone);
  int64_t size = 0;
  EXPECT_EQ(file->Size(size).code(), DosError::kNone);
  EXPECT_EQ(size, 7);
  char tail[8] = {};
  size_t got = 0;
  // Offset 2 of 7 leaves five bytes, fewer than the eight asked for; that is no error, and got
  // tells how many of the buffer's bytes count.
  EXPECT_EQ(file->ReadAt(2, std::span<char>(tail, sizeof tail), got).code(), DosError::kNone);
  EXPECT_EQ(std::string(tail, got),
            "c\x1A"
            "def");
  // After the cut to 3 the next append must land at the new end. Written at the old end, 7, it
  // would leave a gap of zero bytes before the exclamation mark.
  EXPECT_EQ(file->Truncate(3).code(), DosError::kNone);
  EXPECT_EQ(file->Append("!", placed).code(), DosError::kNone);
  EXPECT_EQ(file->Close().code(), DosError::kNone);
  EXPECT_EQ(dir_.Read("LOG"), "abc!");
}

TEST_F(PosixPlatformTest, ReadOnlyAndDirectoryLogsAreRefused) {
  dir_.Write("RO", "x");
  ASSERT_EQ(chmod("RO", 0444), 0);
  ASSERT_EQ(mkdir("DIR", 0755), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  std::unique_ptr<LogFile> file;
  // Refused whoever runs the test, root included.
  EXPECT_EQ(platform.OpenFile("RO", false, file).code(), DosError::kAccessDenied);
  // Asks only that a directory be refused, not with which error.
  EXPECT_NE(platform.OpenFile("DIR", true, file).code(), DosError::kNone);
  EXPECT_EQ(dir_.Read("RO"), "x");
}

// The target lies in a second directory, so its content can be checked after the link is gone.
TEST_F(PosixPlatformTest, RemovingALinkLeavesItsTarget) {
  ScratchDir elsewhere;
  elsewhere.Write("TARGET", "keep me");
  ASSERT_EQ(symlink(elsewhere.At("TARGET").c_str(), "MAIL5.DAT"), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  ASSERT_EQ(platform.ClaimForRemoval("MAIL5.DAT", entry, claim).code(), DosError::kNone);
  EXPECT_EQ(entry.kind, EntryKind::kSymlink);
  EXPECT_FALSE(claim->InUse());
  EXPECT_EQ(claim->Remove().code(), DosError::kNone);
  EXPECT_FALSE(dir_.Exists("MAIL5.DAT"));
  EXPECT_EQ(elsewhere.Read("TARGET"), "keep me");
  EXPECT_EQ(platform.ClaimForRemoval("MAIL5.DAT", entry, claim).code(), DosError::kFileNotFound);
  // The pointer still held the earlier claim when this call was made, so null shows that a failed
  // claim clears it.
  EXPECT_EQ(claim, nullptr);
  EXPECT_EQ(platform.LookUp("MAIL5.DAT", entry).code(), DosError::kFileNotFound);
}

// The name goes away between the two steps. The claim alone does not keep it in place, so Remove
// has to report the loss itself.
TEST_F(PosixPlatformTest, AClaimedFileGoneBeforeItsRemovalIsNotThere) {
  dir_.Write("MAIL6.DAT", "x");
  const auto owned = MakeSystemPlatform(0, nullptr);
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  ASSERT_EQ(owned->ClaimForRemoval("MAIL6.DAT", entry, claim).code(), DosError::kNone);
  ASSERT_EQ(unlink("MAIL6.DAT"), 0);
  EXPECT_EQ(claim->Remove().code(), DosError::kFileNotFound);
}

// The lease for a delete: refused while another open file description of
// the file exists, a reader's or a writer's, this process's own included;
// granted once it is closed.
TEST_F(PosixPlatformTest, AFileOpenElsewhereIsInUseUntilClosed) {
  static const struct {
    const char* what;
    // None is -1 because O_RDONLY is 0 on Linux and could not be told from it.
    int flags;  // of the other open; -1 for none
  } kCases[] = {
      {"not open", -1},
      {"open for reading", O_RDONLY},
      {"open for writing", O_WRONLY},
      {"open for both", O_RDWR},
  };
  for (const auto& c : kCases) {
    dir_.Write("MAIL7.DAT", "mail");
    const auto owned = MakeSystemPlatform(0, nullptr);
    const int other = c.flags < 0 ? -1 : open("MAIL7.DAT", c.flags);
    // Stops if the other open failed, since the case would then test a file that nobody holds.
    ASSERT_EQ(other >= 0, c.flags >= 0) << c.what;
    DirectoryEntry entry;
    std::unique_ptr<RemovalClaim> claim;
    ASSERT_EQ(owned->ClaimForRemoval("MAIL7.DAT", entry, claim).code(), DosError::kNone) << c.what;
    EXPECT_EQ(entry.kind, EntryKind::kRegular) << c.what;
    EXPECT_EQ(entry.size, 4) << c.what;
    EXPECT_EQ(claim->InUse(), other >= 0) << c.what;
    if (other >= 0) {
      // Remove on a claim already in use refuses and leaves the file, so a caller that skips InUse
      // does not delete it.
      EXPECT_EQ(claim->Remove().code(), DosError::kSharingViolation) << c.what;
      EXPECT_TRUE(dir_.Exists("MAIL7.DAT")) << c.what;
      close(other);
      // A new claim is taken once the other descriptor is closed, and this one must be granted.
      ASSERT_EQ(owned->ClaimForRemoval("MAIL7.DAT", entry, claim).code(), DosError::kNone)
          << c.what;
      EXPECT_FALSE(claim->InUse()) << c.what;
    }
    EXPECT_EQ(claim->Remove().code(), DosError::kNone) << c.what;
    EXPECT_FALSE(dir_.Exists("MAIL7.DAT")) << c.what;
  }
}

// A claim let go unused releases its lease: the file can be opened at once
// and is still there.
TEST_F(PosixPlatformTest, AClaimLetGoLeavesTheFileAsItWas) {
  dir_.Write("MAIL8.DAT", "mail");
  const auto owned = MakeSystemPlatform(0, nullptr);
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  ASSERT_EQ(owned->ClaimForRemoval("MAIL8.DAT", entry, claim).code(), DosError::kNone);
  // Destroying the claim has to give up the lease; nothing else here does.
  claim.reset();
  // With O_NONBLOCK a lease still held makes the open fail at once, where a plain open would wait
  // for it.
  const int fd = open("MAIL8.DAT", O_RDWR | O_NONBLOCK);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  if (fd >= 0) close(fd);
  EXPECT_EQ(dir_.Read("MAIL8.DAT"), "mail");
}

// Whoever opens the file while the lease is held waits for it (the kernel
// shows the lease as BREAKING in /proc/locks): the removal asks the lease
// again and finds the file in use, keeps it, and the opener gets the file
// with its name; the lease break's SIGIO does not end the holder.
TEST_F(PosixPlatformTest, AnOpenMeanwhileMakesTheFileInUse) {
  dir_.Write("MAIL9.DAT", "mail");
  const auto owned = MakeSystemPlatform(0, nullptr);
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  ASSERT_EQ(owned->ClaimForRemoval("MAIL9.DAT", entry, claim).code(), DosError::kNone);
  ASSERT_FALSE(claim->InUse());
  NamedOpener opener(dir_.At("MAIL9.DAT"), false);
  bool breaking = false;
  for (int i = 0; i < 2000 && !breaking; ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos &&
          line.find(" " + std::to_string(getpid()) + " ") != std::string::npos) {
        breaking = true;
      }
    }
    if (!breaking) usleep(5000);
  }
  EXPECT_TRUE(breaking) << "the opener never reached the lease";
  EXPECT_EQ(claim->Remove().code(), DosError::kSharingViolation);
  EXPECT_FALSE(claim->OpenedDuringRemoval());
  EXPECT_TRUE(dir_.Exists("MAIL9.DAT"));
  // The file it got still has its name.
  EXPECT_TRUE(opener.GotTheNamedFile());
  EXPECT_TRUE(opener.EndedCleanly());
}

// The note of files removed unchecked names the lease's rule in this
// system's words.
TEST(PosixPlatform, TheUncheckedRemovalsAreToldInTheLeasesWords) {
  const auto owned = MakeSystemPlatform(0, nullptr);
  EXPECT_EQ("tidewell: 1 mail file was removed without the in-use check: " +
                owned->UncheckedRemovalWords() + "\n",
            expected::kUncheckedLine);
}

// The platform is made inside sub, which is then left, renamed and replaced. The log must land in
// moved: following the old path would put it in the new sub, and following the current directory
// would put it in neither.
TEST_F(PosixPlatformTest, TheRunKeepsToTheDirectoryItStartedIn) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(chdir("sub"), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  ASSERT_EQ(chdir(".."), 0);
  ASSERT_EQ(rename("sub", "moved"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);  // a new directory where the old one was
  std::unique_ptr<LogFile> file;
  ASSERT_EQ(platform.OpenFile("LOG", true, file).code(), DosError::kNone);
  EXPECT_EQ(file->Close().code(), DosError::kNone);
  EXPECT_TRUE(dir_.Exists("moved/LOG"));
  EXPECT_FALSE(dir_.Exists("sub/LOG"));
}

// On an open, a bare ENOENT maps to kFileNotFound, so the platform has to tell a missing directory
// from a missing file to give kPathNotFound here.
TEST_F(PosixPlatformTest, ARemovedDirectoryIsAPathNotFound) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  ASSERT_EQ(chdir(".."), 0);
  ASSERT_EQ(rmdir("gone"), 0);
  std::unique_ptr<LogFile> file;
  EXPECT_EQ(platform.OpenFile("LOG", false, file).code(), DosError::kPathNotFound);
  EXPECT_EQ(platform.OpenFile("LOG", true, file).code(), DosError::kPathNotFound);
}

TEST(LocalTimeOf, TimesTheLibraryCannotShowStayOnTheirSide) {
  // Years are held to 0 through 9999. 31556952 seconds are an average year of 365.2425 days, so
  // the third row lies near year 2147484970: less 1900 that still fits an int, but the full year
  // does not. The fourth is a year the library can show, about 401970, and is held to 9999 too.
  static const struct {
    int64_t seconds;
    int year;
  } kCases[] = {
      {INT64_MAX, 9999},
      {INT64_MIN, 0},
      // localtime gives a year in int that 1900 more would overflow.
      {int64_t{2147483000} * 31556952, 9999},
      {int64_t{400000} * 31556952, 9999},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LocalTimeOf(c.seconds).year, c.year) << c.seconds;
  }
  // Fixes the zone so that noon does not depend on the machine; tzset makes the library take up
  // the change, which localtime_r need not do by itself.
  setenv("TZ", "UTC", 1);
  tzset();
  const LocalDateTime noon = LocalTimeOf(1766404800);  // 22 December 2025 12:00 UTC
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(noon.year, 2025);
  EXPECT_EQ(noon.month, 12);
  EXPECT_EQ(noon.day, 22);
  EXPECT_EQ(noon.hour, 12);
}

// The offset kept for an hour gives the same local time as the C library,
// across the changes of zones whose offsets and changes fall on half and
// quarter hours, and at the ends of the range.
TEST(LocalTimes, TheSameAsTheLibraryAcrossEveryChangeOfOffset) {
  const char* const kZones[] = {"UTC",
                                "Europe/Berlin",
                                "America/New_York",
                                "America/St_Johns",
                                "Australia/Lord_Howe",
                                "Asia/Kathmandu",
                                "Pacific/Chatham"};
  for (const char* zone : kZones) {
    setenv("TZ", zone, 1);
    tzset();
    LocalTimes times;
    // Two years of 2026 and 2027, in steps that land on every minute of the
    // hour, plus the edges.
    std::vector<int64_t> moments = {-1, 0, 1, 253402214399, 253402214400, INT64_MAX};
    for (int64_t t = 1767225600; t < 1767225600 + 2 * 31556952; t += 997) moments.push_back(t);
    for (const int64_t t : moments) {
      const LocalDateTime want = LocalTimeOf(t);
      const LocalDateTime got = times.At(t);
      ASSERT_TRUE(got.year == want.year && got.month == want.month && got.day == want.day &&
                  got.hour == want.hour && got.minute == want.minute && got.second == want.second)
          << zone << " at " << t;
    }
  }
  unsetenv("TZ");
  tzset();
}

// Gives one answer for the fields from year to second, so a caller can assert once and name the
// zone and moment.
bool SameLocalTime(const LocalDateTime& a, const LocalDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// The offset of a local time from the moment it shows.
int64_t OffsetOf(int64_t seconds) {
  const LocalDateTime local = LocalTimeOf(seconds);
  const std::chrono::sys_days day{std::chrono::year_month_day{
      std::chrono::year{local.year}, std::chrono::month{static_cast<unsigned>(local.month)},
      std::chrono::day{static_cast<unsigned>(local.day)}}};
  // Counts the shown date and time as if they were UTC; what this exceeds the moment by is the
  // offset. Noon UTC shown as 13:00 gives 3600, and zones west of UTC give negative values.
  const int64_t shown = int64_t{day.time_since_epoch().count()} * 86400 +
                        int64_t{local.hour} * 3600 + int64_t{local.minute} * 60 + local.second;
  return shown - seconds;
}

// Every second around every change of offset, and stamps at the same hour
// of every day over years, in an order that jumps between days kept in the
// same place: the kept days give the library's local time each time.
TEST(LocalTimes, TheSameAsTheLibraryAtEverySecondOfAChange) {
  const char* const kZones[] = {"Europe/Berlin",   "America/New_York",  "Australia/Lord_Howe",
                                "Pacific/Chatham", "Africa/Casablanca", "Europe/Moscow",
                                "America/Caracas", "Pacific/Apia"};
  for (const char* zone : kZones) {
    setenv("TZ", zone, 1);
    tzset();
    LocalTimes times;
    std::vector<int64_t> moments;
    // 2007 to 2027: Caracas's half hour (2007, 2016), Moscow's (2011, 2014),
    // Apia's lost day (2011) and Casablanca's pauses for Ramadan.
    constexpr int64_t kFrom = 1167609600;
    constexpr int64_t kTo = 1830297600;
    for (int64_t t = kFrom; t < kTo; t += 1800) {
      if (OffsetOf(t) == OffsetOf(t + 1800)) continue;
      for (int64_t s = t - 60; s <= t + 1860; ++s) moments.push_back(s);
    }
    for (int64_t day = 0; day < 1500; ++day) {
      // Noon UTC of days 0, 512, 1024, 1, 513, ...: the same slots in turn.
      const int64_t scrambled = day % 3 * 512 + day / 3;
      moments.push_back(kFrom + scrambled * 86400 + 43200);
    }
    ASSERT_GT(moments.size(), 1500u) << zone;
    for (const int64_t t : moments) {
      ASSERT_TRUE(SameLocalTime(times.At(t), LocalTimeOf(t))) << zone << " at " << t;
    }
  }
  unsetenv("TZ");
  tzset();
}

// Following LINK would open another directory's file, creating through DANGLING could make NEW
// there, and a plain open of FIFO for writing would wait for a reader. Each must come back as
// access denied, with or without create.
TEST_F(PosixPlatformTest, OnlyARegularFileIsOpenedAndNoLinkIsFollowed) {
  ScratchDir elsewhere;
  elsewhere.Write("TARGET", "theirs");
  ASSERT_EQ(symlink(elsewhere.At("TARGET").c_str(), "LINK"), 0);
  ASSERT_EQ(symlink(elsewhere.At("NEW").c_str(), "DANGLING"), 0);
  ASSERT_EQ(mkfifo("FIFO", 0666), 0);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  for (const char* name : {"LINK", "DANGLING", "FIFO"}) {
    for (bool create : {false, true}) {
      std::unique_ptr<LogFile> file;
      EXPECT_EQ(platform.OpenFile(name, create, file).code(), DosError::kAccessDenied)
          << name << (create ? " (create)" : "");
    }
  }
  EXPECT_EQ(elsewhere.Read("TARGET"), "theirs");
  EXPECT_FALSE(elsewhere.Exists("NEW"));
}

TEST_F(PosixPlatformTest, ANewLogIsMadeForTheOwnerToWriteAndOthersToRead) {
  // Fixes the umask, so the mode expected below does not depend on who runs the test.
  const mode_t previous = umask(022);
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  std::unique_ptr<LogFile> file;
  ASSERT_EQ(platform.OpenFile("LOG", true, file).code(), DosError::kNone);
  EXPECT_EQ(file->Close().code(), DosError::kNone);
  umask(previous);
  struct stat st {};
  ASSERT_EQ(stat("LOG", &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so none of the
  // latter may be set either.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Both opens come from one process, so the hold has to belong to the open itself; a lock owned by
// the process would let the second through. Asking for a create does not get round it, and Close
// lets the next open in.
TEST_F(PosixPlatformTest, AFileHeldByOneOpenIsRefusedToTheNext) {
  dir_.Write("LOG", "x");
  const auto owned = MakeSystemPlatform(0, nullptr);
  Platform& platform = *owned;
  std::unique_ptr<LogFile> first;
  std::unique_ptr<LogFile> second;
  ASSERT_EQ(platform.OpenFile("LOG", false, first).code(), DosError::kNone);
  EXPECT_EQ(platform.OpenFile("LOG", false, second).code(), DosError::kLockViolation);
  EXPECT_EQ(platform.OpenFile("LOG", true, second).code(), DosError::kLockViolation);
  EXPECT_EQ(first->Close().code(), DosError::kNone);
  ASSERT_EQ(platform.OpenFile("LOG", false, second).code(), DosError::kNone);
  EXPECT_EQ(second->Sync().code(), DosError::kNone);
  EXPECT_EQ(second->Close().code(), DosError::kNone);
}

}  // namespace
}  // namespace tidewell
