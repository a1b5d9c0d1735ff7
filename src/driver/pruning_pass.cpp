#include "driver/pruning_pass.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/held_files.h"
#include "driver/run_log.h"
#include "text/number_text.h"
#include "text/quoting.h"

namespace tidewell {

namespace {

// The last file removed, watched for a late opener over its line, until
// the next file's claim or the pass's end or stop: a program that found its
// name just before the unlink opens it a moment later, and is told then,
// after the file's line.
class WatchedRemoval {
 public:
  WatchedRemoval(Console& console, RunState& state) : console_(console), state_(state) {}
  ~WatchedRemoval() { Settle(); }
  WatchedRemoval(const WatchedRemoval&) = delete;
  WatchedRemoval& operator=(const WatchedRemoval&) = delete;

  void Watch(std::string name, std::unique_ptr<RemovalClaim> claim) {
    Settle();
    name_ = std::move(name);
    claim_ = std::move(claim);
  }
  // Lets the watched claim go, telling a late opener.
  void Settle() {
    if (!claim_) return;
    claim_->LetGo();
    if (claim_->OpenedDuringRemoval()) TellOpenedWhileRemoved(console_, state_, name_);
    claim_.reset();
  }

 private:
  Console& console_;
  RunState& state_;
  std::string name_;
  std::unique_ptr<RemovalClaim> claim_;
};

// Says once, at the end of the pass or where it stopped, how many files
// were removed without the in-use check because the run may not make it.
class UncheckedRemovalsNote {
 public:
  UncheckedRemovalsNote(Removals& removals, Console& console, const RunState& state)
      : removals_(removals), console_(console), state_(state) {}
  ~UncheckedRemovalsNote() {
    const int32_t count = state_.UncheckedCount;
    if (count == 0) return;
    console_.Tell(TrimmedNumberText(count) + (count == 1 ? " mail file was" : " mail files were") +
                  " removed without the in-use check: " + removals_.UncheckedRemovalWords());
  }
  UncheckedRemovalsNote(const UncheckedRemovalsNote&) = delete;
  UncheckedRemovalsNote& operator=(const UncheckedRemovalsNote&) = delete;

 private:
  Removals& removals_;
  Console& console_;
  const RunState& state_;
};

// A request that judges the file again by what its claim read.
DeletionRequest JudgedRequest(AgeJudgement& judged, bool remove) {
  DeletionRequest request;
  request.remove = remove;
  request.still_old = [&judged](const DirectoryEntry& entry) { return judged.StillOld(entry); };
  return request;
}

// One pass over the listing: what it uses, and the file it watches.
class PruningPass {
 public:
  PruningPass(Platform& platform, Console& console, RunState& state, const Options& options)
      : platform_(platform),
        console_(console),
        state_(state),
        options_(options),
        note_(platform, console, state),
        watched_(console, state) {}

  Stop Run() { return options_.max_delete ? PruneCapped() : PruneAll(); }

 private:
  Stop PruneAll();
  Stop PruneCapped();
  Stop PruneOldFile(int i, std::string_view listed_date_text, int32_t listed_age);
  Stop LeaveOrStop(const FatalStop& stop, const std::string& name, const AgeJudgement& judged);
  Stop LogDeletion(const std::string& name, const AgeJudgement& judged);
  Stop HoldBack(int64_t would_go, int64_t allowed);
  Stop LeavePastTheCap(const OldFile& file);
  LookOutcome LookAt(int i, int32_t age, bool first);
  LookOutcome WouldGo(int i, int32_t age);

  std::string EntryDeletionName(int i) const {
    return DeletionName(state_.MailListing.NameField(static_cast<size_t>(i)));
  }

  Platform& platform_;
  Console& console_;
  RunState& state_;
  const Options& options_;
  const UncheckedRemovalsNote note_;
  WatchedRemoval watched_;
};

Stop PruningPass::PruneAll() {
  Stop stop;
  ForEachOldFile(platform_, state_, [&](int i, int32_t FileAge, std::string_view date_text) {
    stop = PruneOldFile(i, date_text, FileAge);
    return !stop;
  });
  return stop;
}

// Deletes one file old enough, or tells what a dry run would, and logs it.
// The listing's date decided that the file is old enough; the time stamp
// read under the claim decides again, and the line says what decided. The
// file removed before is let go once this one is claimed.
Stop PruningPass::PruneOldFile(int i, std::string_view listed_date_text, int32_t listed_age) {
  const std::string deletion_name = EntryDeletionName(i);
  AgeJudgement judged(platform_, state_.RetentionDays, listed_date_text, listed_age);
  // The file removed before is let go before this one is claimed: a
  // program that met its lease waits no longer, and goes on before this
  // file's lease is taken, which it would otherwise meet in the middle.
  watched_.Settle();
  DeletionOutcome outcome =
      DeleteMailFile(platform_, platform_, deletion_name, JudgedRequest(judged, !options_.dry_run));
  if (outcome.stop) return LeaveOrStop(*outcome.stop, deletion_name, judged);
  if (outcome.young) return std::nullopt;
  // The lines the program adds to the screen show a name as standard
  // error does. A run that deletes says nothing of each file there, so
  // the name is shown only for such a line.
  if (!outcome.there) {
    console_.Say({console_.Shown(deletion_name), " is no longer there"});
    return std::nullopt;
  }
  ++state_.DeletedCount;
  const int32_t FileAge = judged.age();
  if (options_.dry_run) {
    console_.Say({"Would delete ", console_.Shown(deletion_name), ", ", TrimmedNumberText(FileAge),
                  FileAge == 1 ? " day old" : " days old"});
  } else if (outcome.check == InUseCheck::kNotPermitted) {
    ++state_.UncheckedCount;
  }
  if (outcome.opened_during_removal) TellOpenedWhileRemoved(console_, state_, deletion_name);
  // Watched from here: what its line says stands, and a late opener is
  // told beside it.
  if (outcome.removed) watched_.Watch(deletion_name, std::move(outcome.removed));
  if (Stop stop = LogDeletion(deletion_name, judged)) return stop;
  // A signal that waits to end the run acts once the hold is let go, at
  // the return: the file is let go first, and a late opener told.
  if (outcome.signals && outcome.signals->Waiting()) watched_.Settle();
  return std::nullopt;
}

// A file the delete refused: with -k it is left for a later run, and the
// rest of the pass goes on; the block says which and why. A file its user
// marked read-only, hidden or system is kept on purpose, night after
// night: its line is all that tells it. Any other is a failure, told in
// the words a stop at it would have used. A dry run tells the same.
Stop PruningPass::LeaveOrStop(const FatalStop& stop, const std::string& name,
                              const AgeJudgement& judged) {
  if (!options_.keep_going || stop.ends_run) return stop;
  if (stop.kept.empty()) {
    console_.TellStop(stop);
    ++state_.LeftCount;
  }
  return state_.Log.WriteLeft(
      name, judged.date_text(), judged.age(),
      stop.kept.empty() ? FailureCauseWords(stop, CommandLineConventions{}) : "kept: " + stop.kept);
}

// -v shows the line as the log has it, so that a journal holds the names;
// a dry run's line already shows each.
Stop PruningPass::LogDeletion(const std::string& name, const AgeJudgement& judged) {
  Stop stop = state_.Log.WriteDeletion(name, judged.date_text(), judged.age(),
                                       options_.verbose && !options_.dry_run ? &console_ : nullptr);
  if (!stop) return stop;
  // The file is gone and the log cannot say so: standard error is the one
  // place left that can, beside the log's own failure.
  if (!options_.dry_run) {
    console_.Tell(EscapeControls(name) + ": removed, but its line could not be written to the log");
  }
  watched_.Settle();
  return stop;
}

// Decided first, deleted after: a clock set ahead, or a retention typed
// too short, shows as more files to go than the cap allows, and then none
// goes.
Stop PruningPass::PruneCapped() {
  const CapPlan plan =
      LookBeforeDeleting(platform_, state_, options_,
                         [this](int i, int32_t age, bool first) { return LookAt(i, age, first); });
  if (plan.stop) return plan.stop;
  const int64_t allowed = DeleteCapFiles(*options_.max_delete, state_.FoundCount());
  if (plan.would_go > allowed) return HoldBack(plan.would_go, allowed);
  // The counted files still to come keep their room under the cap.
  int64_t counted_left = plan.would_go;
  for (const OldFile& file : plan.files) {
    if (file.counted) --counted_left;
    // Each delete decides again on what it finds: a file that the look
    // found refused and that could go now goes only within the room the
    // counted ones leave, and is left for the next run past it, told, so
    // that the run does not end as if nothing old were left.
    if (!file.counted && state_.DeletedCount + counted_left >= allowed) {
      const LookOutcome looked = WouldGo(file.index, file.age);
      if (looked.stop) return looked.stop;
      if (looked.look == Look::kGoes) {
        if (Stop stop = LeavePastTheCap(file)) return stop;
        continue;
      }
    }
    const ListingEntry date_text = state_.MailListing.DateText(static_cast<size_t>(file.index));
    if (Stop stop = PruneOldFile(file.index, date_text.view(), file.age)) return stop;
  }
  return std::nullopt;
}

Stop PruningPass::HoldBack(int64_t would_go, int64_t allowed) {
  const std::string held = OverDeleteCapWords(*options_.max_delete, options_.max_delete_as,
                                              would_go, state_.FoundCount(), allowed);
  console_.Tell(held);
  if (Stop stop = state_.Log.WriteHeld(held)) return stop;
  state_.OverDeleteCap = true;
  return std::nullopt;
}

Stop PruningPass::LeavePastTheCap(const OldFile& file) {
  const std::string name = EntryDeletionName(file.index);
  console_.Tell(EscapeControls(name) + ": " + std::string(kPastTheCap));
  ++state_.LeftCount;
  return state_.Log.WriteLeft(name,
                              state_.MailListing.DateText(static_cast<size_t>(file.index)).view(),
                              file.age, kPastTheCap);
}

// A real run holds its directory before it counts: a preview's look, or
// another program's lock, must not make a file pass for one that cannot
// go, which the count would leave out.
LookOutcome PruningPass::LookAt(int i, int32_t age, bool first) {
  if (!options_.dry_run && first) {
    if (Stop stop = HoldDirectory(platform_, EntryDeletionName(i))) {
      return {Look::kRefused, std::move(stop)};
    }
  }
  return WouldGo(i, age);
}

// The delete of entry `i`, listed as `age` days old, as a look asks it:
// judged by the time stamp under the claim, as the delete judges it. A
// refusal that ends the run whatever -k says is the look's stop.
LookOutcome PruningPass::WouldGo(int i, int32_t age) {
  AgeJudgement judged(platform_, state_.RetentionDays,
                      state_.MailListing.DateText(static_cast<size_t>(i)).view(), age);
  DeletionOutcome outcome =
      DeleteMailFile(platform_, platform_, EntryDeletionName(i), JudgedRequest(judged, false));
  if (outcome.stop) {
    if (outcome.stop->ends_run) return {Look::kRefused, std::move(outcome.stop)};
    return {Look::kRefused, std::nullopt};
  }
  if (!outcome.there) return {Look::kGone, std::nullopt};
  return {outcome.young ? Look::kYoung : Look::kGoes, std::nullopt};
}

}  // namespace

Stop PruneMailFiles(Platform& platform, Console& console, RunState& state, const Options& options) {
  PruningPass pass(platform, console, state, options);
  return pass.Run();
}

}  // namespace tidewell
