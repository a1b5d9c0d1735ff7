#include "platform/windows_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(DosErrorFromWin32, TheOldNumbersAndTheNewOnes) {
  static const struct {
    uint32_t error;
    FileOperation operation;
    DosError dos;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, FileOperation::kOpen, DosError::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, FileOperation::kOpen, DosError::kPathNotFound},
      {ERROR_ACCESS_DENIED, FileOperation::kRemove, DosError::kAccessDenied},
      {ERROR_SHARING_VIOLATION, FileOperation::kOpen, DosError::kSharingViolation},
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

TEST(ArgumentsOfCommandLine, WordsInCodePage437) {
  static const struct {
    const wchar_t* command_line;
    std::vector<std::string> words;
  } kCases[] = {
      {L"tidewell.exe", {}},
      {L"tidewell.exe 14 --dry-run", {"14", "--dry-run"}},
      {L"\"C:\\Program Files\\tidewell.exe\" \"45 days\"", {"45 days"}},
      {L"tidewell /?", {"--help"}},
      {L"tidewell \u00e9t\u00e9", {"\x82t\x82"}},
      {L"tidewell -\u4e00", {"-?"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ArgumentsOfCommandLine(c.command_line), c.words);
  }
}

TEST(LocalTimeOfFileTime, ATimeWindowsCannotShowIsTheLatest) {
  EXPECT_EQ(LocalTimeOfFileTime(~uint64_t{0}).year, 30827);
  // 1 January 2000 12:00 UTC; the local date is that day or a neighbour.
  const LocalDateTime noon = LocalTimeOfFileTime(125911584000000000ull + 432000000000ull);
  EXPECT_EQ(noon.year, 2000);
  EXPECT_EQ(noon.month, 1);
}

}  // namespace
}  // namespace tidewell
