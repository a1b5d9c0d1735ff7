/*
 * Judges whether an account may write the run's directory and the log in it, and puts each
 * judgement on the checklist as one line with its fix. CheckDirectory goes first, and its result
 * is passed to CheckLog, where it decides whether a missing log is fine or a failure. CheckLog
 * then takes one of two paths: a log that is not there, or one that is, whose entry is judged
 * before its rights. The tests run from the gravest finding to the mildest and stop at the first
 * that applies, so that a log with several troubles still gets a single line.
 */
#include "driver/setup_check_access.h"

#include "driver/log_format.h"
#include "driver/log_opening.h"

namespace tidewell {
namespace {

// No log yet, or one that cannot be looked at.
void CheckMissingLog(Checklist& list, const std::string& account, const std::string& shown,
                     const WriteAccess& access, bool directory_writable) {
  // Words from the system mean that the look itself failed. This is asked first, because then
  // nothing is known of whether a log exists, and "none yet" could be untrue.
  if (!access.words.empty()) {
    list.Add(CheckMark::kFail, "log", shown + " cannot be looked at (" + access.words + ")");
  } else if (directory_writable) {
    // An absent log is a good answer in a writable directory, as in one where no run has been
    // made.
    list.Add(CheckMark::kOk, "log",
             "none yet; the first run makes " + shown + ", " + account + "'s");
  } else {
    list.Add(CheckMark::kFail, "log", "none yet, and " + account + " may not make " + shown);
  }
}

// What stands under the log's name, as a run's opening would refuse it.
// True when it is refused.
bool CheckLogEntry(DirectoryReader& directory, Checklist& list, const std::string& log_name,
                   const std::string& shown) {
  DirectoryEntry entry;
  const Status looked = directory.LookUp(log_name, entry);
  const std::string refusal = looked.ok() ? LogEntryRefusal(entry) : "cannot be looked at";
  // An empty refusal means that a run would accept the entry, and the question passes on to the
  // rights.
  if (refusal.empty()) return false;
  // Tells a fault that a change of mode cures from one that needs the entry gone. A regular file
  // with one link that its owner may not write gets the chmod or attrib advice; the same file with
  // a second link gets the advice to remove it, which takes away this name and leaves the other.
  const bool read_only =
      !entry.owner_writable && entry.kind == EntryKind::kRegular && entry.links == 1;
  list.Add(CheckMark::kFail, "log",
           shown + (refusal.rfind("is ", 0) == 0 || refusal.rfind("has ", 0) == 0 ? " " : " is ") +
               refusal + ": every run stops at it with access denied",
           read_only ? (list.windows() ? "attrib -R " + shown : "chmod u+w " + shown)
                     : "remove it (the next run makes the log anew): " +
                           std::string(list.windows() ? "del " : "rm ") + shown);
  return true;
}

// Whether `account` may write the log that is there, and whose it is.
void CheckLogRights(Checklist& list, const std::string& account, const std::string& shown,
                    const WriteAccess& access) {
  if (!access.may_write) {
    // An owner is named when it is known and is not the account. Otherwise the line says that the
    // log "is there", and the fix asks for the right without naming whom to run as.
    const bool other = !access.own && !access.owner.empty();
    list.Add(
        CheckMark::kFail, "log",
        shown + " is " + (other ? access.owner + "'s" : "there") + ", and " + account +
            " may not write it: every run as " + account + " stops at it with access denied",
        other ? "as root: chown " + account + " " + shown + ", or run tidewell as " + access.owner
              : "give " + account + " the right to write " + shown);
    return;
  }
  if (!access.times_agree) {
    // The run looks at every file through the same call, and so still
    // works; its lines show the times the library made up.
    list.Add(CheckMark::kNote, "log", shown + "'s " + access.times_words, access.times_fix);
    return;
  }
  // Writable but another's is a note, as a run by this account would work. It comes after the test
  // of the times, so a log with both findings shows the times.
  if (!access.own && !access.owner.empty()) {
    list.Add(
        CheckMark::kNote, "log",
        shown + " is " + access.owner + "'s, not " + account + "'s; " + account + " may write it",
        "run tidewell as " + access.owner + ", the log's owner, as the nightly run does");
    return;
  }
  list.Add(CheckMark::kOk, "log",
           shown + OwnedWords(access.owner) + ", and " + account + " may write it");
}

}  // namespace

// The result means "may write" and not "no remark": the note for a directory that belongs to
// another account still returns true, so that CheckLog does not call a missing log impossible to
// make.
bool CheckDirectory(Files& files, Checklist& list, const std::string& account) {
  const WriteAccess access = files.WriteAccessOf("");
  if (!access.there) {
    list.Add(CheckMark::kFail, "directory", "cannot be looked at (" + access.words + ")");
    return false;
  }
  if (!access.may_write) {
    list.Add(CheckMark::kFail, "directory",
             account + " may not write it" + OwnedWords(access.owner) +
                 ": a run can neither make its log nor remove a mail file",
             !access.owner.empty() && !access.own
                 ? "run tidewell as " + access.owner + ", the directory's owner"
                 : "run tidewell as an account that may write the directory");
    return false;
  }
  // The trouble here comes later than this account's own run: files it makes belong to it, and the
  // next run by the directory's owner then meets a log and a holding place that are not its own.
  if (!access.own && !access.owner.empty()) {
    list.Add(CheckMark::kNote, "directory",
             account + " may write it, but it is " + access.owner + "'s: what a run as " + account +
                 " makes here (" + std::string(kRunLogName) + ", " +
                 std::string(kHoldingPlaceName) + ") is " + account + "'s, and a run as " +
                 access.owner + " then fails at it",
             "run tidewell as " + access.owner + ", the directory's owner, every time");
    return true;
  }
  list.Add(CheckMark::kOk, "directory", account + " may write it" + OwnedWords(access.owner));
  return true;
}

// `log_name` goes to the system and `shown` to the reader. The two must not be exchanged, since
// the shown form is made for the screen and need not name the file.
void CheckLog(Files& files, DirectoryReader& directory, Checklist& list, const std::string& account,
              const std::string& log_name, bool directory_writable) {
  const std::string shown = list.Shown(log_name);
  const WriteAccess access = files.WriteAccessOf(log_name);
  if (!access.there) {
    CheckMissingLog(list, account, shown, access, directory_writable);
    return;
  }
  // The entry is judged before the rights, because a right to write means little for something
  // that a run would refuse to open.
  if (CheckLogEntry(directory, list, log_name, shown)) return;
  CheckLogRights(list, account, shown, access);
}

}  // namespace tidewell
