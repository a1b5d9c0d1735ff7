// The mail file listing: one fixed-column text line per file that the
// directory search finds for the mask, in the run's MailListing table.
#ifndef TIDEWELL_LISTING_MAIL_LISTING_H_
#define TIDEWELL_LISTING_MAIL_LISTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_search.h"
#include "platform/platform.h"

namespace tidewell {

/// One fixed-column text line per found file.
using ListingEntry = std::string;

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
inline constexpr size_t kNameFieldColumn = 1;
inline constexpr size_t kNameFieldWidth = 12;
inline constexpr size_t kBaseNameWidth = 8;
inline constexpr size_t kDateTextColumn = 23;

/// Builds the entry for the record's file: name field (columns 1 to 12),
/// size field (13 to 20), two blanks, the date text from column 23, two
/// blanks, the time text "HH:MM". The date text is "MM-DD-YY" for 1980 to
/// 1999 and "MM-DD-YYYY" from 2000 on.
ListingEntry BuildListingEntry(const FindRecord& record);

/// Clears the last search-state byte, attribute, words and size, and fills
/// the name with blanks, as after every stored entry.
void ResetFindRecord(FindRecord& record);

/// Stops the run for a reading of the directory that failed: of the
/// directory itself (`entry` empty), or of the look at one entry.
[[noreturn]] void RaiseListingFailure(DosError error, const std::string& entry,
                                      const std::string& system_words);

/// Searches the run's directory for `mask` and stores an entry for each
/// match, up to kMostListingEntries. A directory that cannot be read, or a
/// match that cannot be looked at, raises "Path/File access error". Returns
/// how many matches were left unlisted.
/// `reading`, when given, is the run's one reading of the directory, made
/// here or earlier.
size_t ListMailFiles(Platform& platform, ListingTable& MailListing,
                     int16_t& FoundCount, std::string_view mask,
                     NameReading* reading = nullptr);

}  // namespace tidewell

#endif  // TIDEWELL_LISTING_MAIL_LISTING_H_
