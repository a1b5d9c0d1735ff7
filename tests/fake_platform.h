// An in-memory platform for unit tests: a settable clock, a console that
// keeps its bytes, a directory of named entries with contents, and failures
// that a test can inject into any call of any file service.
#ifndef TIDEWELL_TESTS_FAKE_PLATFORM_H_
#define TIDEWELL_TESTS_FAKE_PLATFORM_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

class FakePlatform : public Platform {
 public:
  struct File {
    DirectoryEntry entry;
    std::string content;
  };

  /// The file services, for choosing the call that fails.
  enum class Call {
    kReadDirectory,
    kLookUp,       // LookUp, and the look of ClaimForRemoval
    kRemoveEntry,  // RemovalClaim::Remove
    kOpenFile,
    kFileSize,
    kReadAt,
    kTruncate,
    kAppend,
    kSyncFile,
    kCloseFile,
    kOpenForReading,
    kRead,         // ReadOnlyFile::Read
    kReadingSize,  // ReadOnlyFile::Size
    kSeek,         // ReadOnlyFile::Seek
  };
  /// What an injected failure does.
  struct Failure {
    DosError error = DosError::kGeneralFailure;
    /// The system's words for it, as the failing call's Status tells them.
    std::string text = "Input/output error";
    /// kAppend: the bytes the failing write still puts in;
    /// kReadDirectory: the names it still hands over.
    size_t takes = 0;
  };
  /// Makes call number `position` (from 1) of `call` fail with `error`.
  Failure& Fail(Call call, int position, DosError error) {
    Failure& failure = failures[{call, position}];
    failure.error = error;
    return failure;
  }
  std::map<std::pair<Call, int>, Failure> failures;
  std::map<Call, int> calls;  // how many of each were made

  // Adds an entry dated at noon of the given day.
  File& AddFile(const std::string& name, int year, int month, int day,
                EntryKind kind = EntryKind::kRegular);

  ClockReading clock{{2026, 12, 22, 9, 30, 0}, 0};
  int now_calls = 0;
  std::vector<std::string> arguments;
  std::string console;
  std::string errors;
  std::string screen_failure;  // what ScreenFailure tells
  std::optional<TimeZoneFault> time_zone_problem;
  bool eight_bit_controls = false;
  int width = 80;
  bool stdin_redirected = true;
  bool stdout_redirected = true;
  int keys_waited = 0;

  CommandLineConventions conventions;
  // One directory stands for every one entered: the paths entered, in
  // order, and those that cannot be.
  std::vector<std::string> entered;
  std::map<std::string, DosError> enter_errors;

  std::map<std::string, File> directory;
  // False for the platform of Windows, whose names match in any case.
  bool names_match_case = true;
  int directory_reads = 0;
  // The order in which ReadDirectory hands the names, as a file system keeps
  // them; names not in it come after, in byte order. Empty: byte order.
  std::vector<std::string> directory_order;
  std::vector<std::string> removed;
  std::map<std::string, DosError> remove_errors;
  // Files another program holds open: their claims are InUse, and a
  // removal of theirs is a sharing violation (unless `in_use_seen` is
  // false: then only the removal meets it, as on Windows when a program
  // opens the file between the look and the delete).
  std::set<std::string> in_use;
  bool in_use_seen = true;
  // Files in use for this many more claims of theirs, then closed: a
  // program that closes the file between a look and the delete.
  std::map<std::string, int> in_use_for_claims;
  int claims_held = 0;  // made and not yet destroyed
  // What a claim of these files tells beside kChecked.
  std::map<std::string, InUseCheck> in_use_checks;
  // Files another program opens while they are removed: removed, and
  // OpenedDuringRemoval tells it.
  std::set<std::string> opened_during_removal;
  // Files another program opens a moment after their removal, while the
  // claim still watches: OpenedDuringRemoval tells it only after LetGo.
  std::set<std::string> opened_after_removal;
  // The claims let go after a removal (LetGo), by name, in order, and how
  // many claims were made when each was let go.
  std::vector<std::string> let_go;
  std::vector<int> claims_at_let_go;
  std::vector<int> signals_held_at_let_go;
  int claims_made = 0;
  // The time stamp a claim finds, where it differs from the listing's: the
  // file was written since.
  std::map<std::string, LocalDateTime> modified_at_claim;
  // A run that removes holds the directory: every preview claim is refused
  // as kLockViolation.
  bool run_in_progress = false;
  int preview_claims = 0;
  // Signal holds made, and those not yet destroyed; the log appends made
  // while one was held.
  int signal_holds = 0;
  int signals_held = 0;
  int appends_with_signals_held = 0;
  // A signal that would end the run waits while each hold is held.
  bool signal_waiting = false;
  std::map<std::string, DosError> open_errors;  // by name, for OpenFile
  // Who owns a file, by name, as OwnerOf tells it (the run's own account,
  // with no words, when not here). OpenFile refuses a file of an account
  // of OwnerStanding::kOther as kAccessDenied, as POSIX does.
  std::map<std::string, FileOwner> owners;
  DosError create_error = DosError::kNone;
  // Each ConfineToRunDirectory, by its may_change, and the removals and log
  // opens made before the first.
  std::vector<bool> confinements;
  int removals_unconfined = 0;
  int opens_unconfined = 0;
  int appends = 0;
  int syncs = 0;
  int open_handles = 0;  // files opened and not yet closed

  ClockReading Now() override;
  std::optional<TimeZoneFault> TimeZoneProblem() override { return time_zone_problem; }
  std::vector<std::string> Arguments() override { return arguments; }
  CommandLineConventions Conventions() override { return conventions; }
  std::string ShownWord(std::string_view word) override { return std::string(word); }
  void ConsoleWrite(std::string_view bytes) override { console += bytes; }
  std::string ScreenFailure() override { return screen_failure; }
  bool EightBitControls() override { return eight_bit_controls; }
  void ErrorWrite(std::string_view bytes) override { errors += bytes; }
  void ConsoleMoveToColumn(int from, int to) override;
  int ConsoleWidth() override { return width; }
  bool StdinRedirected() override { return stdin_redirected; }
  bool StdoutRedirected() override { return stdout_redirected; }
  void WaitForKey() override { ++keys_waited; }

  Status EnterDirectory(std::string_view path) override;
  Status ReadDirectory(const NameVisitor& visit) override;
  Status LookUp(std::string_view name, DirectoryEntry& entry) override;
  // What ConfinementHere tells.
  ConfinementSupport confinement_here{true, "Landlock ABI 6"};
  ConfinementSupport ConfinementHere() override { return confinement_here; }
  // What InUseCheckHere tells.
  InUseSupport in_use_here{true, InUseCheck::kChecked, "leases, as the fake says"};
  InUseSupport InUseCheckHere() override { return in_use_here; }
  // What UncheckedRemovalWords tells: the POSIX words.
  std::string unchecked_removal_words =
      "the run neither owns them nor has CAP_LEASE, so it may not take the lease that tells "
      "whether another program has a file open; run it as the files' owner";
  std::string UncheckedRemovalWords() override { return unchecked_removal_words; }
  // What AccountName tells.
  std::string account = "brix";
  std::string AccountName() override { return account; }
  // What WriteAccessOf tells of a name ("" the directory): an entry of the
  // directory, or the directory, is the account's own and writable unless
  // set here.
  std::map<std::string, WriteAccess> write_access;
  WriteAccess WriteAccessOf(std::string_view name) override;
  // What HoldingPlaceHere tells.
  HoldingPlaceLook holding_place_here{HoldingPlaceState::kMissing, ""};
  HoldingPlaceLook HoldingPlaceHere() override { return holding_place_here; }
  bool ConfineToRunDirectory(bool may_change) override {
    confinements.push_back(may_change);
    return true;
  }
  Status ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  Status ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                         std::unique_ptr<RemovalClaim>& claim) override;
  std::unique_ptr<SignalHold> HoldSignals() override;
  // What FinishHeldFiles tells of what earlier runs held, and how often it
  // was asked.
  std::vector<HeldFile> held_files;
  Status held_status;
  int held_finishes = 0;
  Status FinishHeldFiles(std::vector<HeldFile>& finished) override {
    ++held_finishes;
    finished = held_files;
    return held_status;
  }

  Status OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) override;
  Status OwnerOf(std::string_view name, FileOwner& owner) override;
  /// Opens by OpenFile's rules, without a lock; every Read hands at most
  /// `read_piece` bytes.
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) override;
  size_t read_piece = 4096;
  /// What another run appends to the file being read before Read number N
  /// (from 1) reads.
  std::map<int, std::string> appended_before_read;
  int read_opens = 0;  // made and not yet destroyed

  /// The content of a file of the directory, or "" when there is none.
  std::string Content(const std::string& name) const;

 private:
  // Counts the call; the failure injected for it, if any.
  const Failure* Injected(Call call);
  // The entry of this name by the case rule; end() when there is none.
  std::map<std::string, File>::iterator Find(std::string_view name);

  class Claim;
  class Hold;
  class OpenedFile;
  class ReadingFile;
  Status RemoveEntry(std::string_view name);
};

}  // namespace tidewell

#endif  // TIDEWELL_TESTS_FAKE_PLATFORM_H_
