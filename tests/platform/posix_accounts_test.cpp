// The account names of a refusal's words, read from passwd lines.
#include "platform/posix/posix_accounts.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// The uid is matched as a whole field: 1000 stands on two lines and the earlier one, brix, wins,
// while 4 and 10 find no name although 42 and 1000 begin with them.
TEST(PosixAccounts, TheNameOfAUidIsTheFirstLineThatHasIt) {
  // The comment and the line without colons must be passed over, and the last line must count
  // though no newline ends it.
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "# a comment\n"
      "broken line\n"
      "brix:x:1000:1000::/home/brix:/bin/sh\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
      "again:x:1000:1000::/:/bin/sh\n"
      "last:x:42:42::/:/bin/sh";
  static const struct {
    uid_t uid;
    const char* name;
  } kCases[] = {
      {0, "root"}, {1000, "brix"}, {65534, "nobody"}, {42, "last"}, {4, ""}, {10, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NameInPasswd(passwd, c.uid), c.name) << c.uid;
  }
}

// A name with a blank or an escape byte is dropped whole, never cut or quoted, so the uid stands
// alone.
TEST(PosixAccounts, AnAccountIsItsUidWithItsNameWhenThatIsAPlainWord) {
  static const struct {
    uid_t uid;
    const char* name;
    const char* words;
  } kCases[] = {
      {0, "root", "uid 0 (root)"}, {1000, "brix-mail.user_1$", "uid 1000 (brix-mail.user_1$)"},
      {1234, "", "uid 1234"},      {7, "bad\x1b[2Jname", "uid 7"},
      {8, "two words", "uid 8"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AccountWords(c.uid, c.name), c.words) << c.name;
  }
}

// This one reads the machine's own accounts, so it needs uid 0 to be called root there.
TEST(PosixAccounts, RootIsNamedFromTheSystemsPasswd) {
  AccountNames names;
  names.Keep();
  EXPECT_EQ(names.WordsFor(0), "uid 0 (root)");
}

}  // namespace
}  // namespace tidewell
