// The DOS services over POSIX, as one Platform. It is made by
// MakeSystemPlatform (system_platform.h) and seen only through the Platform
// interface; this header is for the platform's own files, which part its
// work: posix_platform.cpp sets the process up and reads the run's
// directory, posix_removal_claim.cpp holds a mail file for its removal
// (its lease and the lease's signal), posix_in_use_probe.cpp asks whether
// the lease can be taken here, and posix_errno.cpp tells a DOS error of an
// errno.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/cp437.h"
#include "platform/platform.h"
#include "platform/posix/posix_accounts.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_confine.h"
#include "platform/posix/posix_errno.h"
#include "platform/posix/posix_holding_place.h"
#include "platform/posix/posix_locale.h"
#include "platform/posix/posix_log_file.h"
#include "platform/posix/posix_read_file.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/posix_time_zone.h"

namespace tidewell {

/// Fills `entry` from `st` in place: the listing looks at every match, and
/// a DirectoryEntry made and moved for each costs more than the fields.
void FillEntryFromStat(std::string_view name, const struct stat& st, LocalTimes& local_times,
                       DirectoryEntry& entry);

/// An account's name from the system's accounts, or its number.
std::string NameOfAccount(uid_t uid);

// The run's directory is the current directory as it was opened at start:
// every later look-up, removal and open is made relative to that handle, so
// a path changed under the run cannot lead it elsewhere.
class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(std::vector<std::string> arguments);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ClockReading Now() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override {
    return CheckTimeZone(std::getenv("TZ"), std::getenv("TZDIR"));
  }
  std::vector<std::string> Arguments() override { return arguments_; }
  CommandLineConventions Conventions() override { return {}; }
  std::string ShownWord(std::string_view word) override {
    return utf8_console_ ? Utf8ToCp437(word) : std::string(word);
  }

  void ConsoleWrite(std::string_view bytes) override {
    ScreenWrite(ScreenText(utf8_console_, bytes));
  }
  std::string ScreenFailure() override {
    screen_.WriteOut();
    return screen_.error() == 0 ? std::string() : std::string(std::strerror(screen_.error()));
  }
  bool EightBitControls() override { return !utf8_console_; }
  void ErrorWrite(std::string_view bytes) override {
    // After the screen's lines before it, as the run wrote them, for
    // whoever reads both in one place (2>&1).
    screen_.WriteOut();
    (void)WriteAllTo(STDERR_FILENO, ErrorText(utf8_console_, bytes));
  }
  // A terminal shows each line as it comes, as a person watching expects.
  void BatchScreen(bool on) override { screen_.Batch(on && !stdout_terminal_); }
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width_; }
  bool StdinRedirected() override { return !stdin_terminal_; }
  bool StdoutRedirected() override { return !stdout_terminal_; }
  void WaitForKey() override {
    screen_.WriteOut();
    WaitForKeyOnTerminal();
  }

  Status EnterDirectory(std::string_view path) override;
  Status ReadDirectory(const NameVisitor& visit) override;
  Status LookUp(std::string_view name, DirectoryEntry& entry) override;
  ConfinementSupport ConfinementHere() override { return ProbeConfinement(); }
  bool ConfineToRunDirectory(bool may_change) override {
    // A run that writes its log may have to name the log's owner, whose
    // name cannot be read once the run is confined.
    if (may_change) accounts_.Keep();
    return directory_.get() != AT_FDCWD && ConfineBeneath(directory_.get(), may_change);
  }
  Status ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  Status ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  std::unique_ptr<SignalHold> HoldSignals() override;
  Status HoldDirectoryForRemoval() override;
  Status FinishHeldFiles(std::vector<HeldFile>& finished) override;
  InUseSupport InUseCheckHere() override;
  std::string UncheckedRemovalWords() override;
  std::string AccountName() override { return NameOfAccount(geteuid()); }
  WriteAccess WriteAccessOf(std::string_view name) override;
  HoldingPlaceLook HoldingPlaceHere() override;
  Status OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) override {
    return OpenLogFile(directory_.get(), name, create, file);
  }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) override {
    return OpenReadOnlyFile(directory_.get(), name, file);
  }
  Status OwnerOf(std::string_view name, FileOwner& owner) override;

 private:
  class Claim;
  class HeldSignals;
  // The refusal of a directory that another program holds locked.
  Status DirectoryHeld() const;
  // The claim itself, for a removal or a preview alike.
  Status LookAndHold(std::string_view name, DirectoryEntry& entry,
                     std::unique_ptr<RemovalClaim>& claim);
  // LookUp of `path` (the name, terminated), with what the system said.
  Status LookUpAt(const char* path, std::string_view name, DirectoryEntry& entry, struct stat& st);
  // LookUp, with the kept DOS attributes of its user.DOSATTRIB.
  Status LookUpWithDosAttrib(std::string_view name, DirectoryEntry& entry, struct stat& st);
  // The claim of an entry that is not held open; `in_use` as found.
  Status ClaimUnopened(std::string_view name, bool in_use, InUseCheck check, DirectoryEntry& entry,
                       std::unique_ptr<RemovalClaim>& claim);
  // The claim of the entry opened as `opened`, which `named` described
  // where it was looked at by name first.
  Status ClaimOpened(std::string_view name, UniqueFd opened, const struct stat* named,
                     DirectoryEntry& entry, std::unique_ptr<RemovalClaim>& claim);
  void ScreenWrite(std::string_view bytes) { screen_.Write(bytes); }

  std::vector<std::string> arguments_;
  UniqueFd directory_;
  // The run's directory is held exclusively against previews (flock), from
  // the first claim for a removal on.
  bool holds_directory_ = false;
  ScreenWriter screen_{STDOUT_FILENO};
  bool stdin_terminal_ = false;
  bool stdout_terminal_ = false;
  bool utf8_console_ = false;
  bool cursor_moves_ = false;  // a terminal that takes cursor escapes
  int width_ = 80;
  int64_t clock_second_ = -1;
  LocalDateTime clock_local_;
  LocalTimes local_times_;  // of the entries' time stamps
  // A mail file is looked at by name before it is opened: only where
  // another account could plant a device node (HardLinksProtected).
  bool look_before_open_ = true;
  // Of the run's directory once made or found; a -C entered before any
  // removal, so never another directory's.
  HoldingPlace holding_;
  AccountNames accounts_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_
