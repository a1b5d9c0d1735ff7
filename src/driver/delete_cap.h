// The cap on the files one run may delete: how many it allows of those
// found, the look of a capped run before its first delete and what it
// plans, and the words of a run the cap held back.
#ifndef TIDEWELL_DRIVER_DELETE_CAP_H_
#define TIDEWELL_DRIVER_DELETE_CAP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.h"
#include "driver/run_state.h"
#include "platform/platform.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// The files a run may delete under the cap, of `found` mail files.
int64_t DeleteCapFiles(const DeleteCap& cap, int32_t found);

/// What the delete would do with a listed file, as a look finds it.
enum class Look { kGoes, kYoung, kGone, kRefused };

/// A look at one file, or the stop it met that ends the run whatever -k
/// says.
struct LookOutcome {
  Look look = Look::kGoes;
  Stop stop;
};

/// Looks at listed entry `i`, `age` days old by the listing, as its delete
/// would; `first` for the first file the look takes up.
using LookAtFile = std::function<LookOutcome(int i, int32_t age, bool first)>;

/// An old file that the pass is to take up.
struct OldFile {
  int index;
  int32_t age;
  bool counted;  // the look found that it would go
};

/// What the look of a capped run found: the old files that the pass is to
/// take up and how many of them would go; or the stop it met.
struct CapPlan {
  std::vector<OldFile> files;
  int64_t would_go = 0;
  Stop stop;
};

/// The look of a capped run before its first delete. Each old file is
/// looked at as its delete looks at it, judged by its time stamp then; one
/// that the delete would refuse, or that is gone since the listing, or
/// written since and young now, is taken up (the pass tells it, stops at
/// it, or leaves it) but not counted, and the look ends there when the pass
/// would.
[[nodiscard]] CapPlan LookBeforeDeleting(Clock& clock, const RunState& state,
                                         const Options& options, const LookAtFile& look);

/// Standard error's and the log's words for a run the cap held back, the cap
/// named as it was given: "... more than --max-delete=25% allows (3);
/// nothing deleted".
std::string OverDeleteCapWords(const DeleteCap& cap, const std::string& given_as, int64_t would_go,
                               int32_t found, int64_t allowed);

/// Why a file that the cap's count found refused, and that could go now,
/// stays.
inline constexpr std::string_view kPastTheCap =
    "not removed, it could not go when the run counted what the cap allows, and the run deletes "
    "no more; left for the next run";

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_DELETE_CAP_H_
