/*
 * Calls the Windows layer directly, without starting the program. Three of the tests feed fixed
 * values to conversions: error codes, command lines and file times. The claim test works on a real
 * file and holds it open itself to play the other program. It uses relative names, so it moves the
 * whole process into a scratch folder and has to move it back before it ends.
 */
#include "platform/windows/windows_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>

#include <gtest/gtest.h>

#include "e2e/scratch_dir.h"
#include "platform/system_platform.h"

namespace tidewell {
namespace {

TEST(DosErrorFromWin32, TheOldNumbersAndTheNewOnes) {
  static const struct {
    uint32_t error;
    // The operation matters as well as the code: ERROR_DISK_FULL is a full disk on a write but a
    // full directory on a create.
    FileOperation operation;
    DosError dos;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, FileOperation::kOpen, DosError::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, FileOperation::kOpen, DosError::kPathNotFound},
      {ERROR_ACCESS_DENIED, FileOperation::kRemove, DosError::kAccessDenied},
      {ERROR_SHARING_VIOLATION, FileOperation::kOpen, DosError::kSharingViolation},
      // A delete of a file open in another program: the in-use row.
      {ERROR_SHARING_VIOLATION, FileOperation::kRemove, DosError::kSharingViolation},
      {ERROR_LOCK_VIOLATION, FileOperation::kWrite, DosError::kLockViolation},
      {ERROR_DISK_FULL, FileOperation::kWrite, DosError::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, FileOperation::kWrite, DosError::kDiskFull},
      {ERROR_DISK_FULL, FileOperation::kCreate, DosError::kDirectoryFull},
      {ERROR_TOO_MANY_OPEN_FILES, FileOperation::kCreate, DosError::kTooManyOpenFiles},
      {ERROR_INVALID_FUNCTION, FileOperation::kRead, DosError::kGeneralFailure},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DosErrorFromWin32(c.error, c.operation), c.dos) << c.error;
  }
}

// A file open in another program without delete sharing: the claim finds
// it in use, and a delete made anyway (by a program that opened the file
// after the look) meets the sharing violation of the same row. Closed, it
// goes.
TEST(ClaimForRemoval, AFileOpenElsewhereIsInUse) {
  testing::ScratchDir dir;
  dir.Write("MAIL1.DAT", "mail");
  char previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_NE(SetCurrentDirectoryA(dir.path().c_str()), 0);
  {
    // The inner block destroys the platform and the claim before the current directory is changed
    // back.
    const auto platform = MakeSystemPlatform(0, nullptr);
    const HANDLE held =
        CreateFileA("MAIL1.DAT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DirectoryEntry entry;
    std::unique_ptr<RemovalClaim> claim;
    // Being in use is not an error of the claim itself: it succeeds, and the claim then carries
    // the answer. The lower-case name must find the file too.
    ASSERT_EQ(platform->ClaimForRemoval("mail1.dat", entry, claim).code(), DosError::kNone);
    EXPECT_TRUE(claim->InUse());
    EXPECT_EQ(claim->Remove().code(), DosError::kSharingViolation);
    EXPECT_EQ(DeleteFileA("MAIL1.DAT"), 0);
    // The error is read straight after the failed delete, before another system call can replace
    // it.
    EXPECT_EQ(DosErrorFromWin32(GetLastError(), FileOperation::kRemove),
              DosError::kSharingViolation);
    CloseHandle(held);
    ASSERT_EQ(platform->ClaimForRemoval("MAIL1.DAT", entry, claim).code(), DosError::kNone);
    EXPECT_FALSE(claim->InUse());
    EXPECT_EQ(claim->Remove().code(), DosError::kNone);
    EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
  }
  // Windows does not remove a folder that is a process's current directory, so this comes before
  // the scratch folder goes out of scope.
  SetCurrentDirectoryA(previous);
}

TEST(ArgumentsOfCommandLine, WordsInCodePage437) {
  // The program's own name is dropped, and quotes keep a word with spaces whole. In code page 437
  // the letter U+00E9 is byte 82 hex; a character the page lacks becomes a question mark.
  static const struct {
    const wchar_t* command_line;
    std::vector<std::string> words;
  } kCases[] = {
      {L"tidewell.exe", {}},
      {L"tidewell.exe 14 --dry-run", {"14", "--dry-run"}},
      {L"\"C:\\Program Files\\tidewell.exe\" \"45 days\"", {"45 days"}},
      {L"tidewell /?", {"/?"}},
      {L"tidewell \u00e9t\u00e9", {"\x82t\x82"}},
      {L"tidewell -\u4e00", {"-?"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ArgumentsOfCommandLine(c.command_line), c.words);
  }
}

TEST(LocalTimeOfFileTime, ATimeWindowsCannotShowIsTheLatest) {
  // The largest 64-bit value lies beyond what Windows converts, and the result is held at 30827,
  // the last year a SYSTEMTIME can carry.
  EXPECT_EQ(LocalTimeOfFileTime(~uint64_t{0}).year, 30827);
  // 1 January 2000 12:00 UTC; the local date is that day or a neighbour.
  const LocalDateTime noon = LocalTimeOfFileTime(125911584000000000ull + 432000000000ull);
  EXPECT_EQ(noon.year, 2000);
  EXPECT_EQ(noon.month, 1);
}

}  // namespace
}  // namespace tidewell
