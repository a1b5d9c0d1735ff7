/*
 * Builds the checklist as one growing text: Add appends a question's line and counts it, while Say
 * appends a bare line that changes neither count. Shown and CommandWord append nothing; they
 * return strings for use in such lines.
 */
#include "driver/setup_checklist.h"

#include <algorithm>

#include "text/fatal_stop.h"
#include "text/quoting.h"

namespace tidewell {

void Checklist::Add(CheckMark mark, std::string_view question, std::string_view answer,
                    std::string_view fix) {
  // Indexed by the enumerator's value, so the order must follow CheckMark; each mark fills six
  // columns, the same as the fix line's indent.
  static constexpr std::string_view kMarks[] = {"ok    ", "note  ", "FAIL  "};
  text_ += std::string(kMarks[static_cast<int>(mark)]) + std::string(question) + ": " +
           Words(answer) + "\n";
  if (!fix.empty()) text_ += "      fix: " + Words(fix) + "\n";
  if (mark == CheckMark::kFail) ++failed_;
  ++asked_;
}

void Checklist::Say(std::string_view line) { text_ += std::string(line) + "\n"; }

std::string Checklist::Words(std::string_view words) const {
  return SystemWords(words, command_line_.Conventions());
}

bool Checklist::windows() { return command_line_.Conventions().slash_switches; }

std::string Checklist::Shown(std::string_view name) {
  return EscapeControls(command_line_.ShownWord(name), device_.EightBitControls());
}

std::string Checklist::CommandWord(const std::string& word) {
  std::string shown = Shown(word);
  // all_of is true of an empty range, so the empty word is ruled out first and gets quotes; "MAIL
  // 1.DAT" gets them for its blank.
  const bool plain = !shown.empty() && std::all_of(shown.begin(), shown.end(), [](char c) {
    return std::string_view("+-./:=%@_,\\").find(c) != std::string_view::npos ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (plain) return shown;
  return windows() ? "\"" + shown + "\"" : QuotedWord(shown);
}

std::string OwnedWords(const std::string& owner) {
  return owner.empty() ? "" : " (" + owner + "'s)";
}

}  // namespace tidewell
