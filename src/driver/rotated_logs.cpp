/*
 * Picks the rotated logs out of a directory's names and pairs plain and compressed files by
 * number. Take parses each name and keeps one spelling for each number and form in an ordered map;
 * NewestFirst walks that map, so it needs no sort.
 */
#include "driver/rotated_logs.h"

#include <algorithm>
#include <utility>

#include "dos/ascii.h"
#include "dos/dos_names.h"
#include "driver/log_format.h"

namespace tidewell {
namespace {

constexpr std::string_view kCompressedEnd = ".gz";
// Nine digits: no rotate count comes near, and the number fits any count.
constexpr size_t kMostDigits = 9;

}  // namespace

std::optional<RotatedLogName> ReadRotatedLogName(std::string_view name) {
  // The 1 is for the dot: a name that ends there has no number, and the index below stays in
  // range.
  if (name.size() <= kRunLogName.size() + 1 ||
      !EqualsIgnoringCase(name.substr(0, kRunLogName.size()), kRunLogName) ||
      name[kRunLogName.size()] != '.') {
    return std::nullopt;
  }
  RotatedLogName rotated;
  rotated.exact = name.starts_with(kRunLogName);
  std::string_view rest = name.substr(kRunLogName.size() + 1);
  if (rest.size() > kCompressedEnd.size() &&
      EqualsIgnoringCase(rest.substr(rest.size() - kCompressedEnd.size()), kCompressedEnd)) {
    rotated.compressed = true;
    rotated.exact = rotated.exact && rest.ends_with(kCompressedEnd);
    rest.remove_suffix(kCompressedEnd.size());
  }
  // With leading zeros refused, "01" cannot compete with "1" for the same key.
  if (rest.empty() || rest.size() > kMostDigits || (rest.size() > 1 && rest.front() == '0') ||
      !std::all_of(rest.begin(), rest.end(), IsAsciiDigit)) {
    return std::nullopt;
  }
  for (const char digit : rest) rotated.number = rotated.number * 10 + (digit - '0');
  return rotated;
}

void RotatedLogs::Take(std::string_view name) {
  const std::optional<RotatedLogName> what = ReadRotatedLogName(name);
  if (!what) return;
  const auto [at, added] =
      found_.try_emplace({what->number, what->compressed}, Found{what->exact, std::string(name)});
  // TIDEWELL.LOG.1 gives way to a later TideWell.Log.1, but not the reverse.
  if (!added && what->exact && !at->second.exact) at->second = {true, std::string(name)};
}

std::vector<RotatedLog> RotatedLogs::NewestFirst() const {
  std::vector<RotatedLog> logs;
  for (const auto& [key, found] : found_) {
    // Keys sort by number, then plain before compressed, so 2 and 2.gz are neighbours and share
    // one entry.
    if (logs.empty() || logs.back().number != key.first) logs.push_back({key.first, {}, {}});
    (key.second ? logs.back().compressed : logs.back().plain) = found.name;
  }
  return logs;
}

}  // namespace tidewell
