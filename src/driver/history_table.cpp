#include "driver/history_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace tidewell {
namespace {

// The columns of a line: the start's date and time, the retention and where
// it came from, the deleted, the found and the left count, and how the run ended.
// A retention of ten digits beside a million files found still keeps a
// line within 80 columns: the columns after a wide one give it their
// blanks.
constexpr size_t kClockWidth = 19;
constexpr size_t kDaysWidth = 5;
constexpr size_t kFromWidth = 11;
constexpr size_t kDeletedWidth = 8;
constexpr size_t kFoundWidth = 7;
constexpr size_t kLeftWidth = 6;

// A row is made in an array of its own and added to the text at once. A
// text wider than its column (a retention of ten digits) takes the blanks
// of the columns after it, each number keeping one before it, so that the
// columns after it stand where they stand on every row.
class HistoryRow {
 public:
  void PadLeft(std::string_view text, size_t width, size_t least_blanks = 1) {
    column_ += width;
    Blanks(std::max(least_blanks, Room(text.size())));
    Add(text);
  }
  void PadRight(std::string_view text, size_t width) {
    column_ += width;
    Add(text);
    Blanks(Room(0));
  }
  void Add(std::string_view text) {
    std::copy_n(text.data(), text.size(), at_);
    at_ += text.size();
  }
  void Gap(size_t count) {
    column_ += count;
    Blanks(count);
  }
  // A run without a retention line has blanks there, not at the end.
  void EndTo(std::string& text) {
    while (at_ > row_.data() && at_[-1] == ' ') --at_;
    *at_++ = '\n';
    text.append(row_.data(), static_cast<size_t>(at_ - row_.data()));
  }

 private:
  // The blanks before a text of `size` that ends it at the column.
  size_t Room(size_t size) const {
    const auto used = static_cast<size_t>(at_ - row_.data()) + size;
    return column_ > used ? column_ - used : 0;
  }
  void Blanks(size_t count) {
    std::fill_n(at_, count, ' ');
    at_ += count;
  }

  // The widest: the columns' widths, and three counts of 20 characters.
  std::array<char, 160> row_;
  char* at_ = row_.data();
  size_t column_ = 0;  // where the column being made ends
};

void AddRow(std::string& text, std::string_view started, std::string_view days,
            std::string_view from, std::string_view deleted, std::string_view found,
            std::string_view left, std::string_view ended) {
  HistoryRow row;
  row.PadRight(started, kClockWidth);
  row.Gap(2);
  row.PadLeft(days, kDaysWidth, 0);
  row.Gap(1);
  row.PadRight(from, kFromWidth);
  row.PadLeft(deleted, kDeletedWidth);
  row.PadLeft(found, kFoundWidth);
  row.PadLeft(left, kLeftWidth);
  row.Gap(2);
  row.Add(ended);
  row.EndTo(text);
}

// A count in decimal, in an array of its own.
class Count {
 public:
  explicit Count(int64_t value) { end_ = std::to_chars(digits_.begin(), digits_.end(), value).ptr; }
  std::string_view text() const {
    return {digits_.data(), static_cast<size_t>(end_ - digits_.data())};
  }

 private:
  std::array<char, 24> digits_;
  char* end_;
};

void AddSkipped(std::string& text, int64_t lines) {
  if (lines == 0) return;
  text += "  (" + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
          " skipped: not in a run's block)\n";
}

}  // namespace

std::string RunHistoryTitle() {
  std::string text;
  AddRow(text, "Started", "Days", "From", "Deleted", "Found", "Left", "Ended");
  return text;
}

void AddRunLines(std::string& text, const RunSummary& run) {
  AddSkipped(text, run.skipped_before);
  const Count days(run.retention.value_or(0));
  const std::string_view from =
      !run.retention ? "" : (run.retention_given ? "commandline" : "default");
  // A run that stopped has deleted the files of its deletion lines.
  const Count deleted(run.deleted.value_or(run.deletion_lines));
  const Count found(run.found.value_or(0));
  const Count left(run.left_lines);
  // A night its cap held back is told apart from one that completed, and
  // a run that said it stopped from one that may still be going on.
  std::string_view ended = "stopped";
  if (run.has_ended) {
    ended = run.held ? "held" : run.Ended();
  } else if (run.open_at_end && !run.stopped) {
    ended = "running or stopped";
  }
  AddRow(text, run.Started(), run.retention ? days.text() : "?", from, deleted.text(),
         run.found ? found.text() : "?", left.text(), ended);
}

void AddHistoryEnd(std::string& text, bool any_run, int64_t skipped_after) {
  AddSkipped(text, skipped_after);
  if (!any_run && skipped_after == 0) text += "  (no run is logged)\n";
}

std::string RunHistoryText(const RunHistoryReader& reader) {
  std::string text = RunHistoryTitle();
  for (size_t i = 0; i < reader.run_count(); ++i) AddRunLines(text, reader.run(i));
  AddHistoryEnd(text, reader.run_count() > 0, reader.skipped_after());
  return text;
}
}  // namespace tidewell
