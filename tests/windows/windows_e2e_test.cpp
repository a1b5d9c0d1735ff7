// The real tidewell.exe on Windows (or Wine) in fresh temporary folders: the
// exact screen and log bytes of a normal run, the attributes that DOS knows
// (hidden, system, read-only, directory), the log's sharing and a link
// named like the log.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/expected_runs.h"
#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "gzip_bytes.h"
#include "platform/windows/windows_calls.h"
#include "version.h"

namespace tidewell::testing {
namespace {

const std::string& kBanner = expected::kBanner;

bool EveryLineEndsInCrLf(const std::string& text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return !text.empty() && text.back() == '\n';
}

TEST(WindowsEndToEnd, ANormalRunByteForByte) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  dir.WriteDatedDaysAgo("MAIL2.DAT", 3);
  dir.WriteDatedDaysAgo("MAIL1234.DAT", 30);
  dir.WriteDatedDaysAgo("mail8.dat", 60);
  dir.WriteDatedDaysAgo("MAILBOXES.DAT", 400);  // a long name: never listed
  dir.WriteDatedDaysAgo("NOTES.TXT", 400);
  const std::string earlier = "earlier\r\n\x1A";
  dir.Write("TideWell.Log", earlier);

  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Screen(4));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            "earlier\r\n" + Block("30 (default)",
                                  Killed("MAIL1.DAT", 100) + Killed("MAIL1234.DAT", 30) +
                                      Killed("mail8.dat", 60),
                                  3, 4));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"MAIL2.DAT", "MAILBOXES.DAT", "NOTES.TXT", "TideWell.Log"}));
}

TEST(WindowsEndToEnd, AMissingLogIsCreatedAndTheOptionsAreAsOnLinux) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 10);
  const RunResult run = dir.Run({"7", "--dry-run"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Would delete MAIL1.DAT, 10 days old\r\n"), std::string::npos);
  EXPECT_FALSE(dir.Exists("TideWell.Log"));

  const RunResult help = dir.Run({"/?"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tidewell [OPTION]... [DAYS]\r\n", 0), 0u);
  // In the words of Windows, not of a Linux shell.
  EXPECT_NE(help.out.find("tidewell /C D:\\BRIX\\MAIL 14"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("/srv/"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("not a terminal"), std::string::npos) << help.out;

  ASSERT_EQ(dir.Run({"7"}).status, 0);
  EXPECT_EQ(MaskClock(dir.Read("TideWell.Log")),
            Block("7 (from commandline)", Killed("MAIL1.DAT", 10), 1, 1));
}

TEST(WindowsEndToEnd, HelpVersionAndStandardErrorLinesEndInCrLf) {
  ScratchDir dir;
  const RunResult help = dir.Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(EveryLineEndsInCrLf(help.out)) << help.out;

  const RunResult version = dir.Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tidewell " TIDEWELL_VERSION
                         "\r\nTidewell .099-(\xE0) Brix Character Mail Packing Facilities\r\n"
                         "Copyright (C) 2026 The tidewell developers\r\n"
                         "License: MIT <https://opensource.org/license/mit>\r\n");

  const RunResult unknown = dir.Run({"--bogus"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "tidewell: unknown option '--bogus'; see 'tidewell /?'\r\n");
}

std::string AccountHere() {
  wchar_t name[257];
  DWORD size = 257;
  if (GetUserNameW(name, &size) == 0 || size == 0) return "this account";
  return Cp437OrQuestionMarks(std::wstring_view(name, size - 1));
}

// /CHECK in a folder, in the words of Windows: a folder that is ready, a
// read-only log, the first night over the cap; no holding place, which
// Windows keeps none of, and -V the same one screen through a /C that is
// not there.
TEST(WindowsEndToEnd, TheCheckTellsEachSetupWithItsFix) {
  const std::string account = AccountHere();
  static const struct {
    const char* what;
    int old_files;
    bool read_only_log;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    int status;
  } kCases[] = {
      {"ready",
       0,
       false,
       {"/CHECK", "/K", "/M", "25%", "14"},
       {"ok    days: 14 (from the command line)",
        "ok    in-use check: Windows's sharing, which refuses the delete of a file another "
        "program has open",
        "note  confinement: none, Windows has no such call",
        "ok    next run: 1 of 5 mail files are 14 or more days old; /M 25% allows 2",
        "ok    rotated logs: none", "ready: the run would do its work here"},
       0},
      {"a read-only log",
       0,
       true,
       {"/check", "14"},
       {"FAIL  log: TideWell.Log is read-only, cannot append: every run stops at it with access "
        "denied",
        "      fix: attrib -R TideWell.Log", "not ready: 1 of 8 failed"},
       1},
      {"the first night over the cap",
       6,
       false,
       {"/CHECK", "/M", "25%", "14"},
       {"FAIL  next run: 7 of 11 mail files are 14 or more days old, more than /M 25% allows "
        "3: the run deletes none and exits 25, every night until they are fewer",
        "      fix: to catch up once, run once by hand: tidewell /M 100% 14"},
       1},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    for (const int age : {0, 1, 2, 3, 20}) {
      dir.WriteDatedDaysAgo("MAIL" + std::to_string(age) + ".DAT", age);
    }
    for (int i = 0; i < c.old_files; ++i) {
      dir.WriteDatedDaysAgo("MAIL5" + std::to_string(i) + ".DAT", 30);
    }
    ASSERT_EQ(dir.Run({"400"}).status, 0) << c.what;
    if (c.read_only_log) {
      ASSERT_NE(SetFileAttributesW(Wide(dir.At("TideWell.Log")).c_str(), FILE_ATTRIBUTE_READONLY),
                0);
    }
    const std::string log = dir.Read("TideWell.Log");
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.out;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_TRUE(EveryLineEndsInCrLf(run.out)) << c.what;
    EXPECT_EQ(run.out.find("holding place"), std::string::npos) << c.what;
    EXPECT_NE(run.out.find("\r\nok    directory: " + account + " may write it\r\n"),
              std::string::npos)
        << c.what << ": " << run.out;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find("\r\n" + line + "\r\n"), std::string::npos) << c.what << ": no line\n"
                                                                         << line << "\nin\n"
                                                                         << run.out;
    }
    EXPECT_EQ(dir.Read("TideWell.Log"), log) << c.what;
    if (c.read_only_log) {
      SetFileAttributesW(Wide(dir.At("TideWell.Log")).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  ScratchDir dir;
  const RunResult version = dir.Run({"-V", "/C", dir.At("MISSING")});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.find("onfinement"), std::string::npos) << version.out;
}

TEST(WindowsEndToEnd, WhatDosWouldNotDeleteStopsTheRun) {
  static const struct {
    const char* what;
    DWORD attributes;  // given to MAIL9.DAT, or 0 for a directory
    const char* report;
    const char* error_line;
  } kCases[] = {
      // The screen reports what DOS would; standard error says what the
      // file is, which is there.
      {"hidden", FILE_ATTRIBUTE_HIDDEN, "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a hidden or system file, not removed (kept: hidden or "
       "system)\r\n"},
      {"system", FILE_ATTRIBUTE_SYSTEM, "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a hidden or system file, not removed (kept: hidden or "
       "system)\r\n"},
      {"read-only", FILE_ATTRIBUTE_READONLY,
       "Path/File access error in module TIDEWELL at address 2C20:009E",
       "tidewell: MAIL9.DAT: read-only, not removed (Path/File access error)\r\n"},
      {"directory", 0, "File not found in module TIDEWELL at address 2C20:0058",
       "tidewell: MAIL9.DAT: is a folder, not removed (File not found)\r\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    if (c.attributes == 0) {
      ASSERT_NE(CreateDirectoryA(dir.At("MAIL9.DAT").c_str(), nullptr), 0) << c.what;
      dir.SetTime("MAIL9.DAT", NoonDaysAgo(100));
    } else {
      dir.WriteDatedDaysAgo("MAIL9.DAT", 100);
      ASSERT_NE(SetFileAttributesA(dir.At("MAIL9.DAT").c_str(), c.attributes), 0) << c.what;
    }
    const RunResult run = dir.Run();
    EXPECT_EQ(run.status, 1) << c.what;
    // Listed like any other file, then not found by the delete's search.
    EXPECT_EQ(run.out, kBanner + "Analyzing Mail Files : 2 \r\n\r\n" + c.report + "\r\n") << c.what;
    EXPECT_EQ(run.err, c.error_line) << c.what;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
    EXPECT_TRUE(dir.Exists("MAIL9.DAT")) << c.what;
  }
}

TEST(WindowsEndToEnd, TheLogLetsReadersInAndRefusesASecondWriter) {
  for (const bool writer : {false, true}) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.Write("TideWell.Log", "earlier\r\n");
    const HANDLE held =
        CreateFileA(dir.At("TideWell.Log").c_str(), writer ? GENERIC_WRITE : GENERIC_READ,
                    writer ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const RunResult run = dir.Run();
    CloseHandle(held);
    if (writer) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out,
                kBanner + "\r\nPermission denied in module TIDEWELL at address 2B10:0030\r\n");
      // The system refused the share: its own words say so, of whatever
      // program holds it, which may be another run.
      EXPECT_EQ(run.err, "tidewell: TideWell.Log: in use by another program (" +
                             ErrorWords(ERROR_SHARING_VIOLATION) + ")\r\n");
      EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
      EXPECT_EQ(dir.Read("TideWell.Log"), "earlier\r\n");
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_FALSE(dir.Exists("MAIL1.DAT"));
    }
  }
}

// A mail file that another program holds open, without letting it be
// deleted (as nearly every program opens a file), is refused with the
// sharing violation that Windows gives the delete: the same failure as on
// Linux. This test program is that other program; once it has closed the
// file, the next run takes it.
TEST(WindowsEndToEnd, AMailFileOpenInAnotherProgramIsRefused) {
  static const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
  } kCases[] = {
      {"plain",
       {},
       kBanner + "Analyzing Mail Files : 2 \r\n\r\nPermission denied in module TIDEWELL at "
                 "address 2C20:009E\r\n"},
      {"-k", {"-k"}, kBanner + "Analyzing Mail Files : 2 \r\nFinis\r\n"},
      {"dry run",
       {"-n"},
       "Dry run: no mail file is deleted and TideWell.Log is not written.\r\n" + kBanner +
           "Analyzing Mail Files : 2 \r\n\r\nPermission denied in module TIDEWELL at "
           "address 2C20:009E\r\n"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
    dir.WriteDatedDaysAgo("MAIL2.DAT", 100);
    const HANDLE held = CreateFileA(dir.At("MAIL1.DAT").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.what;
    const RunResult run = dir.Run(c.arguments);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.what;
    EXPECT_EQ(run.out.find("Would delete MAIL1.DAT"), std::string::npos) << c.what;
    // In the words that Windows gives its sharing violation.
    EXPECT_EQ(run.err, "tidewell: MAIL1.DAT: in use by another program, not removed (" +
                           ErrorWords(ERROR_SHARING_VIOLATION) + ")\r\n")
        << c.what;
    EXPECT_TRUE(dir.Exists("MAIL1.DAT")) << c.what;
    CloseHandle(held);
    const RunResult next = dir.Run();
    EXPECT_EQ(next.status, 0) << c.what << ": " << next.err;
    EXPECT_FALSE(dir.Exists("MAIL1.DAT")) << c.what;
  }
}

// --history reads a log that a run holds for writing, as the run's own
// open shares it with readers; days beside it are refused in the words of
// cmd.exe.
TEST(WindowsEndToEnd, TheHistoryReadsALogThatARunHolds) {
  ScratchDir dir;
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  const std::string log = expected::LogBlock("12-23-2026 @ 03:00:01", "30 (default)", "",
                                             expected::TotalLine(0, 11), "12-23-2026 @ 03:00:02") +
                          expected::BlockStart("12-24-2026 @ 03:00:01", "14 (from commandline)");
  dir.Write("TideWell.Log", log);
  const HANDLE held =
      CreateFileA(dir.At("TideWell.Log").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult run = dir.Run({"/h:1"});
  const RunResult spaced = dir.Run({"/H", "1"});
  const RunResult with_days = dir.Run({"/H", "7.5"});
  CloseHandle(held);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Started               Days From        Deleted  Found  Left  Ended\r\n"
            "12-24-2026 03:00:01     14 commandline       0      ?     0  running or stopped\r\n");
  // "/H 1" is "/H:1", as "/M 1" is "/M:1"; a word that is not digits
  // alone is a word of its own, and days are refused beside /H.
  EXPECT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, run.out);
  EXPECT_EQ(with_days.status, 2);
  EXPECT_EQ(with_days.err,
            "tidewell: /H shows the logged runs and takes no days: '7.5'; see 'tidewell /?'\r\n");
  EXPECT_EQ(dir.Read("TideWell.Log"), log);
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
}

// zlib is linked into tidewell.exe: the compressed rotated logs read as on
// Linux, and a damaged one is named.
TEST(WindowsEndToEnd, TheHistoryReadsTheRotatedLogs) {
  const std::string first = expected::LogBlock("12-22-2026 @ 03:00:01", "30 (default)", "",
                                               expected::TotalLine(0, 12), "12-22-2026 @ 03:00:02");
  const std::string second =
      expected::LogBlock("12-23-2026 @ 03:00:01", "14 (from commandline)", "",
                         expected::TotalLine(0, 11), "12-23-2026 @ 03:00:02");
  const std::string compressed = Gzip(first);
  static const struct Case {
    const char* what;
    std::string compressed;
    const char* history;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {"every run", compressed, "/H", 0,
       "Started               Days From        Deleted  Found  Left  Ended\r\n"
       "12-22-2026 03:00:01     30 default           0     12     0  12-22-2026 03:00:02\r\n"
       "12-23-2026 03:00:01     14 commandline       0     11     0  12-23-2026 03:00:02\r\n",
       ""},
      {"the last two", compressed, "/H:2", 0,
       "Started               Days From        Deleted  Found  Left  Ended\r\n"
       "12-22-2026 03:00:01     30 default           0     12     0  12-22-2026 03:00:02\r\n"
       "12-23-2026 03:00:01     14 commandline       0     11     0  12-23-2026 03:00:02\r\n",
       ""},
      {"a damaged one", compressed.substr(0, compressed.size() - 3), "/H", 1, "",
       "tidewell: TideWell.Log.2.gz: cannot be read (damaged compressed data: unexpected end of "
       "file)\r\n"},
  };
  for (const Case& c : kCases) {
    ScratchDir dir;
    dir.Write("TideWell.Log", "");
    dir.Write("TideWell.Log.1", second);
    dir.Write("TideWell.Log.2.gz", c.compressed);
    const RunResult run = dir.Run({c.history});
    EXPECT_EQ(run.status, c.status) << c.what << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST(WindowsEndToEnd, ALinkNamedLikeTheLogIsRefused) {
  ScratchDir dir;
  ScratchDir elsewhere;
  elsewhere.Write("secret", "theirs\r\n");
  dir.WriteDatedDaysAgo("MAIL1.DAT", 100);
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::string link = dir.At("TideWell.Log");
  if (CreateSymbolicLinkA(link.c_str(), elsewhere.At("secret").c_str(), kUnprivileged) == 0) {
    CreateSymbolicLinkA(link.c_str(), elsewhere.At("secret").c_str(), 0);
  }
  // Windows makes the link only with developer mode or the right to make
  // links; Wine 8 reports success and makes nothing, and shows the links of
  // a Unix file system as the files they point to.
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine 8 cannot make one; on "
                    "Windows it takes developer mode or SeCreateSymbolicLinkPrivilege)";
  }
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            kBanner + "\r\nPath/File access error in module TIDEWELL at address 2B10:0030\r\n");
  EXPECT_TRUE(dir.Exists("MAIL1.DAT"));
  EXPECT_EQ(elsewhere.Read("secret"), "theirs\r\n");
}

}  // namespace
}  // namespace tidewell::testing
