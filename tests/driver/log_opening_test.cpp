// The log's opening: the name that is the log in a reading of the directory,
// and the words that refuse what stands under it, to append to it (the
// run) and to read it (--history), which one table makes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/log_opening.h"

namespace tidewell {
namespace {

// Each row feeds its entries one at a time to a new LogNameSearch, then asks it both questions.
// FirstInAnyCase gives the earliest entry that matches in any case; LogName gives the exact
// spelling when it is there. After "TIDEWELL.LOG", "TideWell.Log" the answers are "TIDEWELL.LOG"
// and "TideWell.Log". With no match, both fall back to "TideWell.Log".
TEST(LogOpening, TheNameThatIsTheLog) {
  static const struct {
    std::vector<std::string> entries;  // in directory order
    const char* first;                 // FirstInAnyCase
    const char* log;                   // LogName
  } kCases[] = {
      {{}, "TideWell.Log", "TideWell.Log"},
      {{"MAIL1.DAT", "TideWell.Log.1"}, "TideWell.Log", "TideWell.Log"},
      {{"TideWell.Log"}, "TideWell.Log", "TideWell.Log"},
      {{"TIDEWELL.LOG"}, "TIDEWELL.LOG", "TIDEWELL.LOG"},
      {{"tidewell.log", "TIDEWELL.LOG"}, "tidewell.log", "tidewell.log"},
      {{"TIDEWELL.LOG", "TideWell.Log"}, "TIDEWELL.LOG", "TideWell.Log"},
      {{"XTideWell.Log", "TideWell.Lo", "tidewell.log~"}, "TideWell.Log", "TideWell.Log"},
  };
  for (const auto& c : kCases) {
    LogNameSearch search;
    // The entries go into the failure message in the order taken, since the answer depends on that
    // order.
    std::string order;
    for (const std::string& entry : c.entries) {
      search.Take(entry);
      order += entry + " ";
    }
    EXPECT_EQ(search.FirstInAnyCase(), c.first) << order;
    EXPECT_EQ(search.LogName(), c.log) << order;
  }
}

// An empty text means no refusal. A read-only log is refused for appending but can still be read,
// while a second hard link refuses both uses.
TEST(LogOpening, TheRefusalsOfWhatStandsUnderTheName) {
  static const struct {
    const char* what;
    EntryKind kind;
    uint32_t links;
    bool owner_writable;
    // Hard links are told before the read-only state: a file with 3 links that is also read-only
    // gets the hard link text.
    const char* to_append;  // LogEntryRefusal
    const char* to_read;    // ReadRefusal
  } kCases[] = {
      {"a log", EntryKind::kRegular, 1, true, "", ""},
      {"a read-only log", EntryKind::kRegular, 1, false, "read-only, cannot append", ""},
      {"hard links", EntryKind::kRegular, 2, true, "has other names (hard links)",
       "has other names (hard links)"},
      {"read-only hard links", EntryKind::kRegular, 3, false, "has other names (hard links)",
       "has other names (hard links)"},
      {"a symbolic link", EntryKind::kSymlink, 1, true, "is a symbolic link, not followed",
       "a symbolic link, not followed"},
      {"a directory", EntryKind::kDirectory, 1, false, "is a directory, not a log",
       "a directory, not a log"},
      {"a FIFO", EntryKind::kOther, 1, true,
       "is not a regular file (a FIFO, device or socket), not opened",
       "not a regular file (a FIFO, device or socket)"},
  };
  for (const auto& c : kCases) {
    // A new entry for each row keeps one row's values out of the next.
    DirectoryEntry entry;
    entry.kind = c.kind;
    entry.links = c.links;
    entry.owner_writable = c.owner_writable;
    EXPECT_EQ(LogEntryRefusal(entry), c.to_append) << c.what;
    EXPECT_EQ(ReadRefusal(entry), c.to_read) << c.what;
  }
}

}  // namespace
}  // namespace tidewell
