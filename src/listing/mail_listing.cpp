#include "listing/mail_listing.h"

#include "text/clock_text.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

// The attribute mask of the listing's search: hidden, system, volume label,
// directory and archive. A matching subdirectory is listed like a file.
constexpr uint16_t kListingAttributes = 0x3E;

uint16_t Word(const FindRecord& record, size_t offset) {
  return static_cast<uint16_t>(record.bytes[offset] |
                               (record.bytes[offset + 1] << 8));
}

std::string DateText(uint16_t date_word) {
  const int year_field = date_word >> 9;
  const int month = (date_word >> 5) & 0x0F;
  const int day = date_word & 0x1F;
  // Two digits serve 1980 to 1999 only; later years keep all four, so that
  // no file from this century reads as one from the last.
  const std::string year = year_field < 20
                               ? TrimmedNumberText(year_field + 80)
                               : ZeroPadded(1980 + year_field, 4);
  return ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2) + "-" + year;
}

std::string TimeText(uint16_t time_word) {
  return ZeroPadded(time_word >> 11, 2) + ":" +
         ZeroPadded((time_word >> 5) & 0x3F, 2);
}

}  // namespace

ListingEntry BuildListingEntry(const FindRecord& record) {
  // The name is the whole 13-byte field, zero byte and what follows it.
  const std::string name(
      reinterpret_cast<const char*>(record.bytes.data()) + FindRecord::kNameOffset,
      FindRecord::kNameLength);
  size_t dot = name.find('.');
  std::string base;
  std::string extension;
  if (dot == std::string::npos) {
    // Not seen with a mask that has an extension; the base runs to the
    // zero byte and the extension columns stay blank.
    base = name.substr(0, name.find('\0'));
    extension = "    ";
  } else {
    base = name.substr(0, dot);
    extension = name.substr(dot, 4);
  }
  base = (base + std::string(12, ' ')).substr(0, kBaseNameWidth);

  const auto size = static_cast<int32_t>(
      static_cast<uint32_t>(Word(record, FindRecord::kSizeOffset)) |
      (static_cast<uint32_t>(Word(record, FindRecord::kSizeOffset + 2)) << 16));
  const std::string padded_size = std::string(8, ' ') + NumberText(size);
  const std::string size_field = padded_size.substr(padded_size.size() - 8);

  return base + extension + size_field + "  " +
         DateText(Word(record, FindRecord::kDateOffset)) + "  " +
         TimeText(Word(record, FindRecord::kTimeOffset));
}

void ResetFindRecord(FindRecord& record) {
  for (size_t i = 20; i < FindRecord::kNameOffset; ++i) record.bytes[i] = 0;
  for (size_t i = 0; i < FindRecord::kNameLength; ++i) {
    record.bytes[FindRecord::kNameOffset + i] = ' ';
  }
}

void ListMailFiles(Platform& platform, ListingTable& MailListing,
                   int16_t& FoundCount, std::string_view mask) {
  FoundCount = 0;
  FindRecord record;
  SearchState search;
  uint16_t result =
      FindFirst(platform, search, mask, kListingAttributes, record);
  while ((result & 0x000F) == 0 && FoundCount < kMostListingEntries) {
    ListingEntry entry = BuildListingEntry(record);
    ++FoundCount;
    if (MailListing.size() <= static_cast<size_t>(FoundCount)) {
      MailListing.resize(FoundCount + 1);
    }
    MailListing[FoundCount] = std::move(entry);
    ResetFindRecord(record);
    result = FindNext(search, record);
  }
}

}  // namespace tidewell
