// The VERSIONINFO resource of the built tidewell.exe, read back as Windows
// Explorer reads it for the file's Properties.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "version.h"
#include "windows/windows_process.h"

namespace tidewell::testing {
namespace {

TEST(WindowsVersionInfo, TheProgramSaysWhatAndWhichVersionItIs) {
  const std::string program = ProgramBesideTests();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  // A size of zero means there is no such resource; the test stops here, before reading into an
  // empty buffer.
  ASSERT_NE(size, 0u) << "tidewell.exe has no version information";
  std::vector<char> info(size);
  ASSERT_NE(GetFileVersionInfoA(program.c_str(), 0, size, info.data()), 0);

  // VerQueryValueW sets this to an address inside `info` and copies nothing, so the buffer must
  // outlive its use.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_NE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size), 0);
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each 32-bit field packs two version parts, the higher in the upper word. For version 1.2.3 the
  // MS field is 0x00010002 and the LS field 0x00030000, and the fourth part has to be 0.
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, TIDEWELL_VERSION);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The empty wide literal before TIDEWELL_VERSION joins with it and makes the whole a wide
  // string.
  static const struct {
    const wchar_t* name;
    std::wstring value;
  } kStrings[] = {
      {L"ProductName", L"tidewell"},
      {L"ProductVersion", L"" TIDEWELL_VERSION},
      {L"FileVersion", L"" TIDEWELL_VERSION},
      {L"FileDescription", L"Prune old Brix character mail and log each run"},
      {L"OriginalFilename", L"tidewell.exe"},
      {L"LegalCopyright", L"Copyright (C) 2026 The tidewell developers. License: MIT"},
  };
  for (const auto& c : kStrings) {
    // The strings are stored under one language and code page block, so the key must name that
    // block exactly to find them.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + c.name;
    wchar_t* value = nullptr;
    UINT length = 0;
    // An ASSERT, because a string that is not found leaves `value` null and the comparison below
    // would read through it.
    ASSERT_NE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length),
              0)
        << "no " << std::string(c.name, c.name + wcslen(c.name));
    // The length counts the terminating zero.
    EXPECT_TRUE(std::wstring(value) == c.value) << std::string(c.name, c.name + wcslen(c.name));
  }
}

}  // namespace
}  // namespace tidewell::testing
