// The forms getopt_long accepts, the command tail that is left, and the
// usage error lines, for both systems' command lines.
#include <gtest/gtest.h>

#include "driver/options.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

// Takes the defaults. In the tests below a word such as "/N" is then no switch but a path among
// the tail words, and messages point to 'tidewell --help' and -C DIR.
constexpr CommandLineConventions kPosix{};
// With both flags on, "/N" and its like are read as switches and messages point to 'tidewell /?'
// and /C DIR. The dash forms go on working beside them.
constexpr CommandLineConventions kWindows{true, true};

// Options anywhere among the words, in their long, short, joined and
// abbreviated forms; the other words are the command tail.
TEST(OptionForms, LongShortJoinedAndAbbreviated) {
  static const struct {
    std::vector<std::string> words;
    // The options set: h help, V version, n dry run, k keep going, v verbose.
    const char* set;
    std::vector<std::string> directories;
    const char* unknown;
    const char* tail;
  } kCases[] = {
      {{}, "", {}, "", ""},
      {{"45"}, "", {}, "", "45"},
      {{"45", "days"}, "", {}, "", "45 days"},
      {{"-7"}, "", {}, "", "-7"},
      {{"-.5"}, "", {}, "", "-.5"},
      {{"-&H1E"}, "", {}, "", "-&H1E"},
      // Negative numbers, in every form the number reading has, stay days.
      {{"-1.5"}, "", {}, "", "-1.5"},
      {{"-0"}, "", {}, "", "-0"},
      {{"-&o17"}, "", {}, "", "-&o17"},
      {{"-&17"}, "", {}, "", "-&17"},
      {{"-5days"}, "", {}, "", "-5days"},
      {{"- 5"}, "", {}, "", "- 5"},
      {{"14", "-5"}, "", {}, "", "14 -5"},
      // Any other word that begins with "-" is no number, and would be a
      // run with the default days: it is an unknown option.
      {{"-"}, "", {}, "-", ""},
      {{"-", "45"}, "", {}, "-", "45"},
      {{"-!"}, "", {}, "-!", ""},
      {{"-."}, "", {}, "-.", ""},
      {{"-.E5"}, "", {}, "-.E5", ""},
      {{"-+5"}, "", {}, "-+5", ""},
      {{"-&"}, "", {}, "-&", ""},
      {{"-&H"}, "", {}, "-&H", ""},
      {{"-&HG"}, "", {}, "-&HG", ""},
      {{"-&8"}, "", {}, "-&8", ""},
      {{"14", "-/"}, "", {}, "-/", "14"},
      {{"-foo"}, "", {}, "-foo", ""},
      {{"-zz", "14"}, "", {}, "-zz", "14"},
      {{"--frob"}, "", {}, "--frob", ""},
      {{"14", "--frob=1"}, "", {}, "--frob=1", "14"},
      // "-?" is the help, as a DOS hand types it.
      {{"-?"}, "h", {}, "", ""},
      {{"7", "-?"}, "h", {}, "", "7"},
      {{"-n?"}, "hn", {}, "", ""},
      {{"-?x"}, "", {}, "-?x", ""},
      {{"--", "-?"}, "", {}, "", "-?"},
      {{"--", "-!"}, "", {}, "", "-!"},
      {{"-h"}, "h", {}, "", ""},
      {{"--help"}, "h", {}, "", ""},
      {{"--version"}, "V", {}, "", ""},
      {{"-V"}, "V", {}, "", ""},
      {{"--dry-run", "7"}, "n", {}, "", "7"},
      {{"-n", "14"}, "n", {}, "", "14"},
      // After the number as well as before it.
      {{"14", "--dry-run"}, "n", {}, "", "14"},
      {{"14", "-n"}, "n", {}, "", "14"},
      {{"45", "-n", "days"}, "n", {}, "", "45 days"},
      {{"7", "--help"}, "h", {}, "", "7"},
      {{"-nV"}, "Vn", {}, "", ""},
      {{"--bogus", "7"}, "", {}, "--bogus", "7"},
      {{"7", "-x"}, "", {}, "-x", "7"},
      {{"-nx"}, "", {}, "-nx", ""},
      {{"-E5"}, "", {}, "-E5", ""},
      {{"--dry"}, "n", {}, "", ""},
      {{"--", "--help"}, "", {}, "", "--help"},
      {{"-n", "--", "-n", "7"}, "n", {}, "", "-n 7"},
      {{"  45"}, "", {}, "", "  45"},
      {{"-C", "/srv/brix/mail", "14"}, "", {"/srv/brix/mail"}, "", "14"},
      {{"-C/srv/brix/mail", "14"}, "", {"/srv/brix/mail"}, "", "14"},
      {{"--directory=/srv/brix/mail"}, "", {"/srv/brix/mail"}, "", ""},
      {{"--directory", "/srv/brix/mail"}, "", {"/srv/brix/mail"}, "", ""},
      {{"--dir=mail", "7"}, "", {"mail"}, "", "7"},
      {{"--di", "mail"}, "", {"mail"}, "", ""},
      {{"14", "-C", "mail"}, "", {"mail"}, "", "14"},
      // The word after -C is its directory, whatever it looks like.
      {{"-C", "-n"}, "", {"-n"}, "", ""},
      {{"-C", "--"}, "", {"--"}, "", ""},
      {{"--directory="}, "", {""}, "", ""},
      {{"-C", "a", "-C", "b"}, "", {"a", "b"}, "", ""},
      {{"-nC", "mail"}, "n", {"mail"}, "", ""},
      {{"-nCmail", "7"}, "n", {"mail"}, "", "7"},
      {{"-Cn"}, "", {"n"}, "", ""},
      {{"-k", "14"}, "k", {}, "", "14"},
      {{"--keep-going"}, "k", {}, "", ""},
      {{"--keep"}, "k", {}, "", ""},
      {{"--k"}, "k", {}, "", ""},
      {{"-kn"}, "nk", {}, "", ""},
      {{"--dr", "7"}, "n", {}, "", "7"},
      {{"--dry-r"}, "n", {}, "", ""},
      {{"--", "-C", "mail"}, "", {}, "", "-C mail"},
      {{"-v", "14"}, "v", {}, "", "14"},
      {{"--verbose"}, "v", {}, "", ""},
      {{"--verb"}, "v", {}, "", ""},
      {{"-nv"}, "nv", {}, "", ""},
      {{"-vkC", "mail"}, "kv", {"mail"}, "", ""},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words, kPosix);
    const std::string what = ::testing::PrintToString(c.words);
    if (*c.unknown == '\0') {
      EXPECT_EQ(options.error, OptionError::kNone) << what;
    }
    const std::string set = c.set;
    EXPECT_EQ(options.help, set.find('h') != std::string::npos) << what;
    EXPECT_EQ(options.version, set.find('V') != std::string::npos) << what;
    EXPECT_EQ(options.dry_run, set.find('n') != std::string::npos) << what;
    EXPECT_EQ(options.keep_going, set.find('k') != std::string::npos) << what;
    EXPECT_EQ(options.verbose, set.find('v') != std::string::npos) << what;
    EXPECT_EQ(options.directories, c.directories) << what;
    EXPECT_EQ(options.unknown, c.unknown) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
  }
}

// The options with a number: --max-delete's N or P%, in every form an option
// with an argument has, and --history's optional N, only joined to it.
TEST(OptionForms, NumberArguments) {
  // The two options differ in where their number may stand. --max-delete needs one and takes the
  // next word when none is joined, so "--max-delete 50 14" leaves "14" as the tail. --history can
  // do without, so "--history 5" has no count and leaves "5" to the tail. On Windows a colon joins
  // the number to the switch.
  static const struct {
    std::vector<std::string> words;
    CommandLineConventions conventions;
    // Zero can stand for no cap because "--max-delete=0" is refused as an argument, so no accepted
    // row could need it as a value.
    int64_t cap;  // 0: no cap
    // The sign is kept apart from the number: "10%" is the value 10 with this flag set, not a
    // share worked out beforehand. 100% is the largest accepted, whereas a plain count may go up
    // to 2147483647.
    bool percent;
    bool history;
    // Zero together with history set means that no count was given. A typed zero cannot be
    // mistaken for it, since "--history=0" is refused.
    int64_t history_runs;
    const char* tail;
  } kCases[] = {
      {{"--max-delete=50", "14"}, kPosix, 50, false, false, 0, "14"},
      {{"--max-delete", "50", "14"}, kPosix, 50, false, false, 0, "14"},
      {{"14", "--max-delete=10%"}, kPosix, 10, true, false, 0, "14"},
      {{"--max-delete", "100%"}, kPosix, 100, true, false, 0, ""},
      {{"--max=7"}, kPosix, 7, false, false, 0, ""},
      {{"--m", "1"}, kPosix, 1, false, false, 0, ""},
      {{"--max-delete=2147483647"}, kPosix, 2147483647, false, false, 0, ""},
      // The later one counts, as getopt_long's callers take a repeated option.
      {{"--max-delete=5", "--max-delete=9"}, kPosix, 9, false, false, 0, ""},
      {{"--history"}, kPosix, 0, false, true, 0, ""},
      {{"--history=5"}, kPosix, 0, false, true, 5, ""},
      {{"--hi=3"}, kPosix, 0, false, true, 3, ""},
      // An optional argument is never the next word.
      {{"--history", "5"}, kPosix, 0, false, true, 0, "5"},
      {{"/M", "50", "14"}, kWindows, 50, false, false, 0, "14"},
      {{"/m:25%"}, kWindows, 25, true, false, 0, ""},
      {{"/H"}, kWindows, 0, false, true, 0, ""},
      {{"/h:12"}, kWindows, 0, false, true, 12, ""},
      {{"/V", "7"}, kWindows, 0, false, false, 0, "7"},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words, c.conventions);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(options.error, OptionError::kNone) << what;
    EXPECT_EQ(options.max_delete.has_value(), c.cap != 0) << what;
    // EXPECT_EQ lets the test go on after a failure, so without this check a cap that was not
    // parsed would be read from an empty optional.
    if (options.max_delete) {
      EXPECT_EQ(options.max_delete->value, c.cap) << what;
      EXPECT_EQ(options.max_delete->percent, c.percent) << what;
    }
    EXPECT_EQ(options.history, c.history) << what;
    EXPECT_EQ(options.history_runs, c.history_runs) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
  }
  // Windows switches are read in either case, so "/V" and "/v" cannot mean two things as "-V" and
  // "-v" do. The letter belongs to verbose there, and the version has only its dash forms.
  EXPECT_TRUE(ParseOptions({"/V"}, kWindows).verbose);
  EXPECT_FALSE(ParseOptions({"/V"}, kWindows).version);
}

TEST(OptionForms, WhatIsWrongIsToldInGetoptLongsWords) {
  static const struct {
    std::vector<std::string> words;
    CommandLineConventions conventions;
    const char* line;
  } kCases[] = {
      {{"--dry-run=yes"},
       kPosix,
       "tidewell: option '--dry-run' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"--dry=yes"},
       kPosix,
       "tidewell: option '--dry-run' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"--help=x"},
       kPosix,
       "tidewell: option '--help' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"--directory"},
       kPosix,
       "tidewell: option '--directory' requires an argument; see 'tidewell --help'\n"},
      {{"7", "--dir"},
       kPosix,
       "tidewell: option '--directory' requires an argument; see 'tidewell --help'\n"},
      {{"-C"}, kPosix, "tidewell: option requires an argument -- 'C'; see 'tidewell --help'\n"},
      {{"-nC"}, kPosix, "tidewell: option requires an argument -- 'C'; see 'tidewell --help'\n"},
      {{"--d"},
       kPosix,
       "tidewell: option '--d' is ambiguous; possibilities: '--dry-run' '--directory'; see "
       "'tidewell --help'\n"},
      {{"--ver"},
       kPosix,
       "tidewell: option '--ver' is ambiguous; possibilities: '--version' '--verbose'; see "
       "'tidewell --help'\n"},
      {{"--h"},
       kPosix,
       "tidewell: option '--h' is ambiguous; possibilities: '--help' '--history'; see "
       "'tidewell --help'\n"},
      {{"--verbose=1"},
       kPosix,
       "tidewell: option '--verbose' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"--max-delete"},
       kPosix,
       "tidewell: option '--max-delete' requires an argument; see 'tidewell --help'\n"},
      // What --max-delete cannot be: no cap, a negative one, a word, more
      // than all, an exponent, nothing, a fraction, a blank or a sign.
      {{"--max-delete=0"},
       kPosix,
       "tidewell: invalid argument '0' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=-1"},
       kPosix,
       "tidewell: invalid argument '-1' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete", "abc"},
       kPosix,
       "tidewell: invalid argument 'abc' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=150%"},
       kPosix,
       "tidewell: invalid argument '150%' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=0%"},
       kPosix,
       "tidewell: invalid argument '0%' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=1e3"},
       kPosix,
       "tidewell: invalid argument '1e3' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete="},
       kPosix,
       "tidewell: invalid argument '' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=%"},
       kPosix,
       "tidewell: invalid argument '%' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=2.5"},
       kPosix,
       "tidewell: invalid argument '2.5' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete= 5"},
       kPosix,
       "tidewell: invalid argument ' 5' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=+5"},
       kPosix,
       "tidewell: invalid argument '+5' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--max-delete=2147483648"},
       kPosix,
       "tidewell: invalid argument '2147483648' for '--max-delete'; see 'tidewell --help'\n"},
      {{"--history=0"},
       kPosix,
       "tidewell: invalid argument '0' for '--history'; see 'tidewell --help'\n"},
      {{"--history="},
       kPosix,
       "tidewell: invalid argument '' for '--history'; see 'tidewell --help'\n"},
      {{"--history=all"},
       kPosix,
       "tidewell: invalid argument 'all' for '--history'; see 'tidewell --help'\n"},
      {{"--d=mail"},
       kPosix,
       "tidewell: option '--d' is ambiguous; possibilities: '--dry-run' '--directory'; see "
       "'tidewell --help'\n"},
      {{"--bogus=3"}, kPosix, "tidewell: unknown option '--bogus=3'; see 'tidewell --help'\n"},
      {{"--=x"}, kPosix, "tidewell: unknown option '--=x'; see 'tidewell --help'\n"},
      {{"-x\x1b]0;owned\a"},
       kPosix,
       "tidewell: unknown option '-x\\033]0;owned\\a'; see 'tidewell --help'\n"},
      // The first misuse is the one told.
      {{"--dry-run=1", "--bogus"},
       kPosix,
       "tidewell: option '--dry-run' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"--bogus", "--dry-run=1"},
       kPosix,
       "tidewell: unknown option '--bogus'; see 'tidewell --help'\n"},
      // A word of a Windows switch's form that is none of the program's.
      {{"/x", "7"}, kWindows, "tidewell: unknown option '/x'; see 'tidewell /?'\n"},
      {{"7", "/DRY"}, kWindows, "tidewell: unknown option '/DRY'; see 'tidewell /?'\n"},
      // Switches joined without their slashes, as robocopy and xcopy refuse
      // them: each is asked for with its own.
      {{"/NK"},
       kWindows,
       "tidewell: unknown option '/NK'; each switch has its own slash: /N/K or /N /K; see "
       "'tidewell /?'\n"},
      {{"/nkv", "14"},
       kWindows,
       "tidewell: unknown option '/nkv'; each switch has its own slash: /n/k/v or /n /k /v; "
       "see 'tidewell /?'\n"},
      {{"/N/KV"},
       kWindows,
       "tidewell: unknown option '/N/KV'; each switch has its own slash: /N/K/V or /N /K /V; "
       "see 'tidewell /?'\n"},
      {{"/NX"}, kWindows, "tidewell: unknown option '/NX'; see 'tidewell /?'\n"},
      {{"/N/X"}, kWindows, "tidewell: unknown option '/N/X'; see 'tidewell /?'\n"},
      {{"/N/"}, kWindows, "tidewell: unknown option '/N/'; see 'tidewell /?'\n"},
      {{"/"}, kWindows, "tidewell: unknown option '/'; see 'tidewell /?'\n"},
      {{"//N"}, kWindows, "tidewell: unknown option '//N'; see 'tidewell /?'\n"},
      {{"/5"}, kWindows, "tidewell: unknown option '/5'; see 'tidewell /?'\n"},
      {{"/HELPS"}, kWindows, "tidewell: unknown option '/HELPS'; see 'tidewell /?'\n"},
      {{"/HELP:1"}, kWindows, "tidewell: unknown option '/HELP:1'; see 'tidewell /?'\n"},
      {{"/CHECKS"}, kWindows, "tidewell: unknown option '/CHECKS'; see 'tidewell /?'\n"},
      {{"/CHECK:1"}, kWindows, "tidewell: unknown option '/CHECK:1'; see 'tidewell /?'\n"},
      {{"--check=1"},
       kPosix,
       "tidewell: option '--check' doesn't allow an argument; see 'tidewell --help'\n"},
      {{"/?:1"}, kWindows, "tidewell: option '/?' doesn't allow an argument; see 'tidewell /?'\n"},
      {{"/n/k:1"},
       kWindows,
       "tidewell: option '/k' doesn't allow an argument; see 'tidewell /?'\n"},
      // A switch that takes a value and does not end its word has none.
      {{"/C/N", "MAIL"},
       kWindows,
       "tidewell: option '/C' requires an argument; see 'tidewell /?'\n"},
      {{"/N/M"}, kWindows, "tidewell: option '/M' requires an argument; see 'tidewell /?'\n"},
      {{"/N/m:abc"}, kWindows, "tidewell: invalid argument 'abc' for '/m'; see 'tidewell /?'\n"},
      {{"/M:25%/N"}, kWindows, "tidewell: invalid argument '25%/N' for '/M'; see 'tidewell /?'\n"},
      // "/H N" takes N when it is digits alone, and tells it as "/H:N" is.
      {{"/H", "0"}, kWindows, "tidewell: invalid argument '0' for '/H'; see 'tidewell /?'\n"},
      {{"/h", "2147483648"},
       kWindows,
       "tidewell: invalid argument '2147483648' for '/h'; see 'tidewell /?'\n"},
      // The dash words of either system.
      {{"-!"}, kPosix, "tidewell: unknown option '-!'; see 'tidewell --help'\n"},
      {{"14", "-"}, kPosix, "tidewell: unknown option '-'; see 'tidewell --help'\n"},
      {{"-foo"}, kPosix, "tidewell: unknown option '-foo'; see 'tidewell --help'\n"},
      {{"--frob"}, kPosix, "tidewell: unknown option '--frob'; see 'tidewell --help'\n"},
      {{"-#"}, kWindows, "tidewell: unknown option '-#'; see 'tidewell /?'\n"},
      {{"/CD:\\BRIX"}, kWindows, "tidewell: unknown option '/CD:\\BRIX'; see 'tidewell /?'\n"},
      {{"14", "/C"}, kWindows, "tidewell: option '/C' requires an argument; see 'tidewell /?'\n"},
      {{"/c"}, kWindows, "tidewell: option '/c' requires an argument; see 'tidewell /?'\n"},
      {{"/M"}, kWindows, "tidewell: option '/M' requires an argument; see 'tidewell /?'\n"},
      {{"/M", "abc"}, kWindows, "tidewell: invalid argument 'abc' for '/M'; see 'tidewell /?'\n"},
      {{"/m:101%"}, kWindows, "tidewell: invalid argument '101%' for '/m'; see 'tidewell /?'\n"},
      {{"/H:0"}, kWindows, "tidewell: invalid argument '0' for '/H'; see 'tidewell /?'\n"},
      {{"/N:1"}, kWindows, "tidewell: option '/N' doesn't allow an argument; see 'tidewell /?'\n"},
      // Dash forms on Windows are pointed to the help as cmd.exe asks for it.
      {{"--bogus"}, kWindows, "tidewell: unknown option '--bogus'; see 'tidewell /?'\n"},
      // A path in place of the number of days.
      {{"/srv/brix/mail"},
       kPosix,
       "tidewell: '/srv/brix/mail' is not a number of days; to prune another directory use "
       "-C DIR\n"},
      {{"14", "mail/"},
       kPosix,
       "tidewell: 'mail/' is not a number of days; to prune another directory use -C DIR\n"},
      {{"--", "/n"},
       kWindows,
       "tidewell: '/n' is not a number of days; to prune another folder use /C DIR\n"},
      {{"D:\\BRIX\\MAIL"},
       kWindows,
       "tidewell: 'D:\\BRIX\\MAIL' is not a number of days; to prune another folder use "
       "/C DIR\n"},
      {{"14", "..\\MAIL"},
       kWindows,
       "tidewell: '..\\MAIL' is not a number of days; to prune another folder use /C DIR\n"},
      {{"D:"},
       kWindows,
       "tidewell: 'D:' is not a number of days; to prune another folder use /C DIR\n"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.conventions = c.conventions;
    const Options options = ParseOptions(c.words, c.conventions);
    EXPECT_EQ(UsageErrorLine(options, platform), c.line) << c.line;
  }
}

// Where a Windows admin types slashes, as forfiles and robocopy take them:
// "/N", "/K" and "/C DIR" in either case, beside the dash forms.
TEST(OptionForms, WindowsSwitchesInEitherCase) {
  static const struct {
    std::vector<std::string> words;
    bool dry_run, keep_going;
    std::vector<std::string> directories;
    const char* tail;
  } kCases[] = {
      {{"/N", "7"}, true, false, {}, "7"},
      {{"7", "/n"}, true, false, {}, "7"},
      {{"/K"}, false, true, {}, ""},
      {{"/k", "14"}, false, true, {}, "14"},
      {{"/C", "D:\\BRIX\\MAIL", "14"}, false, false, {"D:\\BRIX\\MAIL"}, "14"},
      {{"/c", "MAIL"}, false, false, {"MAIL"}, ""},
      // The word after /C is its directory, whatever it looks like.
      {{"/C", "/N"}, false, false, {"/N"}, ""},
      {{"/N", "/K", "/C", "D:\\MAIL", "-C", "SUB", "14"}, true, true, {"D:\\MAIL", "SUB"}, "14"},
      {{"-n", "/k"}, true, true, {}, ""},
      // Several in one word, each with its slash, as robocopy takes them.
      {{"/N/K"}, true, true, {}, ""},
      {{"/n/k", "14"}, true, true, {}, "14"},
      {{"14", "/K/n"}, true, true, {}, "14"},
      {{"/N/C", "D:\\MAIL", "14"}, true, false, {"D:\\MAIL"}, "14"},
      {{"/K/C:D:\\MAIL"}, false, true, {"D:\\MAIL"}, ""},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words, kWindows);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(options.error, OptionError::kNone) << what;
    EXPECT_EQ(options.dry_run, c.dry_run) << what;
    EXPECT_EQ(options.keep_going, c.keep_going) << what;
    EXPECT_EQ(options.directories, c.directories) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
    EXPECT_EQ(options.path_word, "") << what;
  }
  // On Linux a "/N" is a path where the days go, as before.
  EXPECT_EQ(ParseOptions({"/N"}, kPosix).path_word, "/N");
}

// The forms a Windows hand types beside those: switches joined each with
// its slash, "/?", "/HELP" and "-?" for the help, "/H N" as "/M N", and
// the cap remembered as it was given, for the line that names it.
TEST(OptionForms, WindowsFormsAsAWindowsHandTypesThem) {
  static const struct {
    std::vector<std::string> words;
    // h help, n dry run, k keep going, v verbose, H history, c check.
    const char* set;
    int64_t history_runs;
    const char* tail;
    const char* max_delete_as;
    const char* history_as;
  } kCases[] = {
      {{"/N/K/V"}, "nkv", 0, "", "--max-delete=", "--history"},
      {{"/v/N/k", "7"}, "nkv", 0, "7", "--max-delete=", "--history"},
      {{"/?"}, "h", 0, "", "--max-delete=", "--history"},
      {{"7", "/?"}, "h", 0, "7", "--max-delete=", "--history"},
      {{"-?"}, "h", 0, "", "--max-delete=", "--history"},
      {{"/N/?"}, "hn", 0, "", "--max-delete=", "--history"},
      {{"/HELP"}, "h", 0, "", "--max-delete=", "--history"},
      {{"/help"}, "h", 0, "", "--max-delete=", "--history"},
      {{"/Help", "14"}, "h", 0, "14", "--max-delete=", "--history"},
      {{"/N/HELP"}, "hn", 0, "", "--max-delete=", "--history"},
      {{"/CHECK"}, "c", 0, "", "--max-delete=", "--history"},
      {{"/check", "/C", "D:\\MAIL", "14"}, "c", 0, "14", "--max-delete=", "--history"},
      {{"/K/Check", "/M", "25%"}, "kc", 0, "", "/M ", "--history"},
      {{"--check"}, "c", 0, "", "--max-delete=", "--history"},
      {{"--ch", "7"}, "c", 0, "7", "--max-delete=", "--history"},
      {{"/H", "2"}, "H", 2, "", "--max-delete=", "/H"},
      {{"/h", "12"}, "H", 12, "", "--max-delete=", "/h"},
      {{"/H:2"}, "H", 2, "", "--max-delete=", "/H"},
      {{"/N/H", "3"}, "nH", 3, "", "--max-delete=", "/H"},
      {{"--history=4"}, "H", 4, "", "--max-delete=", "--history"},
      {{"--hist"}, "H", 0, "", "--max-delete=", "--history"},
      // Any other word after /H is a word of its own, as after --history.
      {{"/H", "2w"}, "H", 0, "2w", "--max-delete=", "/H"},
      {{"/H", "-5"}, "H", 0, "-5", "--max-delete=", "/H"},
      {{"/H", "1.5"}, "H", 0, "1.5", "--max-delete=", "/H"},
      {{"/H:2", "7"}, "H", 2, "7", "--max-delete=", "/H"},
      {{"/H/N", "7"}, "nH", 0, "7", "--max-delete=", "/H"},
      {{"/M", "25%"}, "", 0, "", "/M ", "--history"},
      {{"/m:25%", "14"}, "", 0, "14", "/m:", "--history"},
      {{"/K/M", "25%", "14"}, "k", 0, "14", "/M ", "--history"},
      {{"--max-delete=25%"}, "", 0, "", "--max-delete=", "--history"},
      {{"--max", "25%"}, "", 0, "", "--max-delete=", "--history"},
      // Negative numbers stay days here too.
      {{"-5"}, "", 0, "-5", "--max-delete=", "--history"},
      {{"-1.5"}, "", 0, "-1.5", "--max-delete=", "--history"},
      {{"&H1E"}, "", 0, "&H1E", "--max-delete=", "--history"},
      {{"-&H1E"}, "", 0, "-&H1E", "--max-delete=", "--history"},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words, kWindows);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(options.error, OptionError::kNone) << what;
    const std::string set = c.set;
    EXPECT_EQ(options.help, set.find('h') != std::string::npos) << what;
    EXPECT_EQ(options.dry_run, set.find('n') != std::string::npos) << what;
    EXPECT_EQ(options.keep_going, set.find('k') != std::string::npos) << what;
    EXPECT_EQ(options.verbose, set.find('v') != std::string::npos) << what;
    EXPECT_EQ(options.history, set.find('H') != std::string::npos) << what;
    EXPECT_EQ(options.check, set.find('c') != std::string::npos) << what;
    EXPECT_EQ(options.history_runs, c.history_runs) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
    EXPECT_EQ(options.max_delete_as, c.max_delete_as) << what;
    EXPECT_EQ(options.history_as, c.history_as) << what;
  }
  // On Linux "-?" is the help too.
  EXPECT_TRUE(ParseOptions({"-?"}, kPosix).help);
}

// Words that name no path keep the meaning the command tail gives them;
// so do "\" and "C:" where they are no part of a path. On POSIX a "/x"
// is a path, told when the tail is read.
TEST(OptionForms, EveryOtherWordIsStillTail) {
  // What counts as a path depends on the system. "C:" is an ordinary word on POSIX, while "D:" on
  // Windows is told as a path in the test of the messages; "7:" is none even there, as no letter
  // stands before the colon.
  static const struct {
    std::vector<std::string> words;
    CommandLineConventions conventions;
    // The tail holds the words unchanged, control characters included. Making them fit to print is
    // left to whoever writes a message.
    const char* tail;
    // The first word that looks like a path, or empty. It is a copy and not taken out of the tail:
    // "14 a/b /c" stays whole there, and of its two paths "a/b" is the one noted.
    const char* path_word;
  } kCases[] = {
      {{"abc"}, kPosix, "abc", ""},
      {{"45", "days"}, kPosix, "45 days", ""},
      {{"2w"}, kPosix, "2w", ""},
      {{"-7"}, kPosix, "-7", ""},
      {{"&H1E"}, kPosix, "&H1E", ""},
      {{"1E999\x1b[2J"}, kPosix, "1E999\x1b[2J", ""},
      {{"45\\"}, kPosix, "45\\", ""},
      {{"C:"}, kPosix, "C:", ""},
      {{"7:"}, kWindows, "7:", ""},
      {{"/n"}, kPosix, "/n", "/n"},
      {{"14", "a/b", "/c"}, kPosix, "14 a/b /c", "a/b"},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words, c.conventions);
    const std::string what = ::testing::PrintToString(c.words);
    // This holds for the rows with a path word too: finding one does not set the error, so
    // path_word has to be looked at separately.
    EXPECT_EQ(options.error, OptionError::kNone) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
    EXPECT_EQ(options.path_word, c.path_word) << what;
  }
}

// The help is made from the option rows: each option in each system's
// forms, in lines that fit a screen of 80 columns.
TEST(OptionForms, TheHelpShowsEveryOptionInEachSystemsForms) {
  static const struct {
    CommandLineConventions conventions;
    std::vector<const char*> lines;
  } kCases[] = {
      {kPosix,
       {"  -C, --directory=DIR  run in DIR as if started there; the log is DIR's\n",
        "  -k, --keep-going     tell a mail file that cannot be deleted on standard\n"
        "                       error and go on with the others\n",
        "  -n, --dry-run        show what a run would delete and log, changing nothing\n",
        "  -v, --verbose        show each mail file deleted, as its log line reads\n",
        "      --max-delete=N   delete nothing, and exit 25, when more than N mail files\n",
        "      --history[=N]    show the runs that TideWell.Log records (the last N)\n"
        "                       and exit\n",
        "  -h, --help           show this help and exit\n",
        "  -V, --version        show the version and exit\n",
        "  --                   end the options; the words after it are DAYS\n"}},
      {kWindows,
       {"  /C DIR, -C DIR, --directory=DIR\n"
        "                   run in folder DIR as if started there; the log is DIR's\n",
        "  /K, -k, --keep-going\n", "  /N, -n, --dry-run\n", "  /V, -v, --verbose\n",
        "  /M N, --max-delete=N\n", "  /H [N], /H:N, --history[=N]\n",
        "  /?, -h, --help   show this help and exit\n",
        "  -V, --version    show the version and exit\n",
        "  --               end the options; the words after it are DAYS\n"}},
  };
  for (const auto& c : kCases) {
    const std::string help = UsageText(c.conventions);
    size_t at = 0;
    for (const char* line : c.lines) {
      const size_t found = help.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "in, after the options before it:\n" << help;
      if (found != std::string::npos) at = found;
    }
    for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
  }
}

}  // namespace
}  // namespace tidewell
