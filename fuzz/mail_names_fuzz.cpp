// Whatever names a directory holds, the listing shows only DOS short names
// that match MAIL*.DAT, and the name the pruning pass would delete is the
// name on disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_names.h"
#include "driver/pruning_pass.h"
#include "fake_platform.h"
#include "listing/mail_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // One name per line.
  FakePlatform platform;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string name(input.substr(start, end - start));
    if (name.find('\0') == std::string::npos) platform.AddFile(name, 1995, 3, 7);
    start = end + 1;
  }

  ListingTable listing;
  int32_t found = 0;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");

  int32_t expected = 0;
  for (const auto& [name, file] : platform.directory) {
    if (IsDosShortName(name) && MatchesDosMask("MAIL*.DAT", name)) ++expected;
  }
  if (found != expected || listing.size() != static_cast<size_t>(found)) std::abort();

  for (int i = 1; i <= found; ++i) {
    const ListingEntry entry = listing[static_cast<size_t>(i)];
    const std::string name = DeletionName(std::string_view(entry).substr(0, 12));
    if (platform.directory.count(name) == 0) std::abort();
    if (!IsDosShortName(name)) std::abort();
    if (!EqualsIgnoringCase(name.substr(0, 4), "MAIL")) std::abort();
    if (!EqualsIgnoringCase(name.substr(name.size() - 4), ".DAT")) std::abort();
    // The pass takes the name field and the date text made alone: each is
    // the line's own columns.
    const auto slot = static_cast<size_t>(i);
    if (listing.NameField(slot).view() != std::string_view(entry).substr(0, kNameFieldWidth)) {
      std::abort();
    }
    const ListingEntry date = listing.DateText(slot);
    if (date.view() != "03-07-95" ||
        std::string_view(entry).substr(kDateTextColumn - 1, date.size()) != date.view()) {
      std::abort();
    }
  }
  return 0;
}
