#include "driver/delete_cap.h"

#include "driver/file_age.h"

namespace tidewell {

// A percentage of those found is rounded up to a whole file, so that a
// directory of a few files may still lose its oldest one; what the cap is
// for, every file of a store going at once, it refuses all the same.
int64_t DeleteCapFiles(const DeleteCap& cap, int32_t found) {
  return cap.percent ? (cap.value * found + 99) / 100 : cap.value;
}

CapPlan LookBeforeDeleting(Clock& clock, const RunState& state, const Options& options,
                           const LookAtFile& look) {
  CapPlan plan;
  ForEachOldFile(clock, state, [&](int i, int32_t FileAge, std::string_view) {
    LookOutcome looked = look(i, FileAge, plan.files.empty());
    if (looked.stop) {
      plan.stop = std::move(looked.stop);
      return false;
    }
    const bool goes = looked.look == Look::kGoes;
    plan.files.push_back({i, FileAge, goes});
    if (goes) ++plan.would_go;
    // The pass leaves a young file and goes on; it stops at a refused
    // file, and a real one at a file that is gone; a preview goes on past
    // that.
    return goes || looked.look == Look::kYoung || options.keep_going ||
           (options.dry_run && looked.look == Look::kGone);
  });
  return plan;
}

std::string OverDeleteCapWords(const DeleteCap& cap, const std::string& given_as, int64_t would_go,
                               int32_t found, int64_t allowed) {
  std::string words = std::to_string(would_go) + " of " + std::to_string(found) +
                      " mail files would be deleted, more than " + given_as +
                      std::to_string(cap.value);
  words += cap.percent ? "% allows (" + std::to_string(allowed) + ")" : " allows";
  return words + "; nothing deleted";
}

}  // namespace tidewell
