#include "listing/mail_listing.h"

#include <algorithm>

#include "dos/dos_attrib.h"
#include "text/clock_text.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

// The attribute mask of the listing's search: hidden, system, volume label,
// directory and archive. A matching subdirectory is listed like a file.
constexpr uint16_t kListingAttributes = kAttributeHidden | kAttributeSystem |
                                        kAttributeVolumeLabel | kAttributeDirectory |
                                        kAttributeArchive;

// Writes the date text at `out` and returns its length: 8 or 10.
size_t PutDateText(char* out, uint16_t date_word) {
  const int year_field = date_word >> 9;
  PutZeroPadded(out, (date_word >> 5) & 0x0F, 2);
  out[2] = '-';
  PutZeroPadded(out + 3, date_word & 0x1F, 2);
  out[5] = '-';
  // Two digits serve 1980 to 1999 only; later years keep all four, so that
  // no file from this century reads as one from the last.
  if (year_field < 20) {
    PutZeroPadded(out + 6, year_field + 80, 2);
    return 8;
  }
  PutZeroPadded(out + 6, 1980 + year_field, 4);
  return 10;
}

// Writes the name field, columns 1 to 12, at `line`.
void PutNameField(char* line, const FoundEntry& found) {
  char name_bytes[FoundEntry::kMostNameBytes];
  const std::string_view name(name_bytes, found.PutName(name_bytes));
  const size_t dot = name.find('.');
  // Without a dot (not seen with a mask that has an extension) the
  // extension columns stay blank; an extension shorter than three (not seen
  // either) is filled with blanks.
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot, 4);

  const size_t base_length = base.copy(line, kBaseNameWidth);
  std::fill_n(line + base_length, kBaseNameWidth - base_length, ' ');
  extension.copy(line + kBaseNameWidth, extension.size());
  std::fill_n(line + kBaseNameWidth + extension.size(), 4 - extension.size(), ' ');
}

}  // namespace

ListingEntry ListingDateText(uint16_t date_word) {
  char text[10];
  return ListingEntry(std::string_view(text, PutDateText(text, date_word)));
}

ListingEntry BuildListingEntry(const FindRecord& record) {
  return BuildListingEntry(FoundEntry::OfRecord(record));
}

ListingEntry ListingNameField(const FoundEntry& found) {
  ListingEntry entry;
  PutNameField(entry.bytes_.data(), found);
  entry.length_ = kNameFieldWidth;
  return entry;
}

ListingEntry BuildListingEntry(const FoundEntry& found) {
  // The line is put together in the entry's own bytes.
  ListingEntry entry;
  char* const line = entry.bytes_.data();
  PutNameField(line, found);
  size_t length = kNameFieldWidth;
  const auto put = [line, &length](std::string_view text) {
    text.copy(line + length, text.size());
    length += text.size();
  };
  const auto blanks = [line, &length](size_t count) {
    std::fill_n(line + length, count, ' ');
    length += count;
  };

  const auto size = static_cast<int32_t>(found.size());
  // The last 8 characters of 8 blanks and the number text.
  char size_text[kNumberTextRoom];
  const size_t size_length = PutNumberText(size, size_text);
  if (size_length < 8) blanks(8 - size_length);
  put(std::string_view(size_text, size_length).substr(size_length > 8 ? size_length - 8 : 0));

  blanks(2);
  length += PutDateText(line + length, found.date_word());
  blanks(2);
  const uint16_t time_word = found.time_word();
  PutZeroPadded(line + length, time_word >> 11, 2);
  line[length + 2] = ':';
  PutZeroPadded(line + length + 3, (time_word >> 5) & 0x3F, 2);
  length += 5;
  entry.length_ = static_cast<uint8_t>(length);
  return entry;
}

ListingOutcome ListMailFiles(DirectoryReader& directory, ListingTable& MailListing,
                             int32_t& FoundCount, std::string_view mask, NameReading* reading) {
  FoundCount = 0;
  ListingOutcome outcome;
  SearchState search;
  FindEvery(directory, search,
            {.mask = mask, .attributes = kListingAttributes, .reading = reading});
  // DOS would report no files here, and a nightly run would say nothing
  // for ever: a directory that cannot be read is a failure.
  if (!search.failure.ok()) {
    outcome.failure = search.failure;
    outcome.failed_entry = search.failed_entry;
    return outcome;
  }
  // The table is the search's own entries, in its order, taken whole: a
  // million matches are kept once, not once by the search and again here.
  MailListing = ListingTable(TakeFound(search));
  FoundCount = static_cast<int32_t>(MailListing.size());
  return outcome;
}

}  // namespace tidewell
