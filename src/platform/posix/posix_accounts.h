// The names of accounts, for the words of a refusal that names a file's
// owner: read from /etc/passwd by a descriptor that is opened before the
// run is confined to its directory, as the file cannot be opened after.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_ACCOUNTS_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_ACCOUNTS_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/posix/posix_calls.h"

namespace tidewell {

/// The account of `uid` in the words of a refusal: "uid 0 (root)", or
/// "uid 1234" where no name is found (or the name is no plain word).
std::string AccountWords(uid_t uid, std::string_view name);

/// The name of `uid` in the lines of a passwd file ("name:x:uid:..."), the
/// first line that has it; "" when none does.
std::string NameInPasswd(std::string_view passwd, uid_t uid);

class AccountNames {
 public:
  /// Opens /etc/passwd to be read later, when it is not yet open. A failure
  /// leaves the names untold: the uid alone says whose a file is.
  void Keep();
  /// The account of `uid` in a refusal's words (AccountWords), the name from
  /// the file kept, or from /etc/passwd opened now when none was kept.
  std::string WordsFor(uid_t uid);

 private:
  UniqueFd passwd_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_ACCOUNTS_H_
