// The mail file listing: one fixed-column text line per file that the
// directory search finds for the mask, in the run's MailListing table.
#ifndef TIDEWELL_LISTING_MAIL_LISTING_H_
#define TIDEWELL_LISTING_MAIL_LISTING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "platform/platform.h"
#include "search/dos_search.h"

namespace tidewell {

/// One fixed-column text line per found file, kept in place: a table of
/// tens of thousands of them is one allocation, not one for each.
class ListingEntry {
 public:
  /// Room for the longest line (39 characters), and a little more.
  static constexpr size_t kRoom = 47;

  ListingEntry() = default;
  /// A text past kRoom characters keeps its first kRoom.
  ListingEntry(std::string_view text) { Assign(text); }
  ListingEntry(const char* text) { Assign(text); }
  ListingEntry(const std::string& text) { Assign(text); }

  std::string_view view() const { return {bytes_.data(), length_}; }
  operator std::string_view() const { return view(); }
  size_t size() const { return length_; }
  std::string_view substr(size_t from, size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }

  friend bool operator==(const ListingEntry& a, const ListingEntry& b) {
    return a.view() == b.view();
  }
  friend ListingEntry BuildListingEntry(const FindRecord& record);

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(text.copy(bytes_.data(), kRoom));
  }
  std::array<char, kRoom> bytes_{};
  uint8_t length_ = 0;
};

/// Slots of listing entries; slot 0 is never written, entries stand in
/// slots 1 to FoundCount. The table starts with slots 0 to 300 and grows
/// when a directory holds more mail files than that.
using ListingTable = std::vector<ListingEntry>;
inline constexpr size_t kInitialListingSlots = 301;
/// FoundCount is a signed 16-bit count; matches past this wait for a later run.
inline constexpr int16_t kMostListingEntries = 32767;
/// What the run lists.
inline constexpr std::string_view kMailMask = "MAIL*.DAT";

/// Column layout of a ListingEntry (columns counted from 1).
inline constexpr size_t kNameFieldWidth = 12;
inline constexpr size_t kBaseNameWidth = kShortNameBaseWidth;
inline constexpr size_t kDateTextColumn = 23;

/// Builds the entry for the record's file: name field (columns 1 to 12),
/// size field (13 to 20), two blanks, the date text from column 23, two
/// blanks, the time text "HH:MM". The date text is "MM-DD-YY" for 1980 to
/// 1999 and "MM-DD-YYYY" from 2000 on.
ListingEntry BuildListingEntry(const FindRecord& record);

/// Clears the last search-state byte, attribute, words and size, and fills
/// the name with blanks, as after every stored entry.
void ResetFindRecord(FindRecord& record);

/// What a listing came to.
struct ListingOutcome {
  /// Why the directory could not be listed: a reading of the directory
  /// itself that failed (`failed_entry` empty), or the look at the entry
  /// named. Nothing is listed then.
  Status failure;
  std::string failed_entry;
  /// Matches left unlisted, past kMostListingEntries.
  size_t unlisted = 0;
};

/// Searches the run's directory for `mask` and stores an entry for each
/// match, up to kMostListingEntries. A directory that cannot be read, or a
/// match that cannot be looked at, is the outcome's failure, which the run
/// stops for.
/// `reading`, when given, is the run's one reading of the directory, made
/// here or earlier.
ListingOutcome ListMailFiles(Platform& platform, ListingTable& MailListing,
                             int16_t& FoundCount, std::string_view mask,
                             NameReading* reading = nullptr);

}  // namespace tidewell

#endif  // TIDEWELL_LISTING_MAIL_LISTING_H_
