// The mail file listing: every file that the directory search finds for the
// mask, in the run's MailListing table, and the fixed-column text line of
// each, made when it is read.
#ifndef TIDEWELL_LISTING_MAIL_LISTING_H_
#define TIDEWELL_LISTING_MAIL_LISTING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_names.h"
#include "platform/platform.h"
#include "search/dos_search.h"

namespace tidewell {

/// The fixed-column text line of one found file, kept in place: made on the
/// stack when an entry of the table is read, with no allocation.
class ListingEntry {
 public:
  /// Room for the longest line (39 characters), and a little more.
  static constexpr size_t kRoom = 47;

  ListingEntry() = default;
  /// A text past kRoom characters keeps its first kRoom.
  ListingEntry(std::string_view text) { Assign(text); }
  ListingEntry(const char* text) { Assign(text); }
  ListingEntry(const std::string& text) { Assign(text); }
  // Only a named entry takes a text: the table's slots are made when read,
  // and a text given to one would be lost.
  ListingEntry(const ListingEntry&) = default;
  ListingEntry& operator=(const ListingEntry&) & = default;

  std::string_view view() const { return {bytes_.data(), length_}; }
  operator std::string_view() const { return view(); }
  size_t size() const { return length_; }
  std::string_view substr(size_t from, size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }

  friend bool operator==(const ListingEntry& a, const ListingEntry& b) {
    return a.view() == b.view();
  }
  friend ListingEntry BuildListingEntry(const FoundEntry& found);
  friend ListingEntry ListingNameField(const FoundEntry& found);

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(text.copy(bytes_.data(), kRoom));
  }
  std::array<char, kRoom> bytes_{};
  uint8_t length_ = 0;
};

/// Column layout of a ListingEntry (columns counted from 1).
inline constexpr size_t kNameFieldWidth = 12;
inline constexpr size_t kBaseNameWidth = kShortNameBaseWidth;
inline constexpr size_t kDateTextColumn = 23;

/// Builds the entry for the found file: name field (columns 1 to 12), size
/// field (13 to 20), two blanks, the date text from column 23, two blanks,
/// the time text "HH:MM". The date text is "MM-DD-YY" for 1980 to 1999 and
/// "MM-DD-YYYY" from 2000 on.
ListingEntry BuildListingEntry(const FoundEntry& found);
/// The same for the file a record holds, its name taken to the zero byte.
ListingEntry BuildListingEntry(const FindRecord& record);

/// The date text alone (the text of a ListingEntry from column 23 to the
/// blank after it) of a file with this date word: what the pruning pass
/// reads from every entry, made without the rest of the line.
ListingEntry ListingDateText(uint16_t date_word);

/// The name field of the found file's entry (columns 1 to 12), made alone.
ListingEntry ListingNameField(const FoundEntry& found);

/// The run's MailListing: slots 1 to size() hold the found files in the
/// search's order. Each is kept as its FoundEntry (20 bytes), in the
/// search's own chunks (FoundTable), and its ListingEntry text is made when
/// the slot is read, so that a directory of a million mail files is listed
/// in about 20 MB, never more on the way there, and no text is kept.
class ListingTable {
 public:
  ListingTable() = default;
  explicit ListingTable(FoundTable found) : found_(std::move(found)) {}
  /// A table of these entries, in this order.
  explicit ListingTable(const std::vector<FoundEntry>& found) {
    for (const FoundEntry& entry : found) found_.Append(entry);
  }

  /// How many slots hold an entry.
  size_t size() const { return found_.size(); }
  /// The text of slot `slot`, 1 to size(); made anew at each reading.
  ListingEntry operator[](size_t slot) const { return BuildListingEntry(found_[slot - 1]); }
  /// The date text of slot `slot`'s text, made alone.
  ListingEntry DateText(size_t slot) const { return ListingDateText(found_[slot - 1].date_word()); }
  /// The name field of slot `slot`'s text, made alone.
  ListingEntry NameField(size_t slot) const { return ListingNameField(found_[slot - 1]); }
  const FoundEntry& found(size_t slot) const { return found_[slot - 1]; }
  /// Stores `found` in the slot after the last.
  void Append(const FoundEntry& found) { found_.Append(found); }

 private:
  FoundTable found_;
};

/// What the run lists.
inline constexpr std::string_view kMailMask = "MAIL*.DAT";

/// What a listing came to.
struct ListingOutcome {
  /// Why the directory could not be listed: a reading of the directory
  /// itself that failed (`failed_entry` empty), or the look at the entry
  /// named. Nothing is listed then.
  Status failure;
  std::string failed_entry;
};

/// Searches the run's directory for `mask` and makes MailListing the table
/// of every match, however many there are, and FoundCount their number. A
/// directory that cannot be read, or a match that cannot be looked at, is
/// the outcome's failure, which the run stops for; nothing is listed then.
/// `reading`, when given, is the run's one reading of the directory, made
/// here or earlier.
ListingOutcome ListMailFiles(DirectoryReader& directory, ListingTable& MailListing,
                             int32_t& FoundCount, std::string_view mask,
                             NameReading* reading = nullptr);

}  // namespace tidewell

#endif  // TIDEWELL_LISTING_MAIL_LISTING_H_
