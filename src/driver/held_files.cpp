#include "driver/held_files.h"

#include <string>
#include <vector>

#include "driver/service_failure.h"
#include "text/quoting.h"

namespace tidewell {

void TellOpenedWhileRemoved(Console& console, RunState& state, std::string_view name) {
  // Too late to keep it: the program that opened it holds a file without
  // a name, and what it writes there is lost.
  ++state.OpenedWhileRemovedCount;
  console.Tell(EscapeControls(name) +
               ": removed as another program opened it; what that program writes to it is lost");
}

namespace {

// Tells what became of one held file; `held` is its name in the holding
// place, as shown.
void TellHeldFile(Console& console, RunState& state, const HeldFile& file,
                  const std::string& held) {
  const std::string name = EscapeControls(file.name);
  switch (file.fate) {
    case HeldFate::kRemoved:
    case HeldFate::kStillOpen:
      break;
    case HeldFate::kPutBack:
      // Its log line said it went; it is back, as written after.
      console.Tell(name + ": written after a run removed it, and put back under its name");
      break;
    case HeldFate::kNameTaken:
      console.Tell(
          name + ": written after a run removed it, but a new file has its name; kept as " + held);
      ++state.LeftCount;
      break;
    case HeldFate::kOpenedAsRemoved:
      TellOpenedWhileRemoved(console, state, held);
      break;
    case HeldFate::kNotHeld:
      console.Tell(held + ": no file a run moved aside; left alone");
      ++state.LeftCount;
      break;
    case HeldFate::kFailed:
      console.Tell(held + ": cannot be finished (" + file.words + ")");
      ++state.LeftCount;
      break;
  }
}

}  // namespace

Stop FinishHeldFiles(Removals& removals, Console& console, RunState& state) {
  std::vector<HeldFile> finished;
  if (const Status status = removals.FinishHeldFiles(finished); !status.ok()) {
    return RunStop(Service::kHoldingPlace, status, std::string(kHoldingPlaceName));
  }
  const std::string place(kHoldingPlaceName);
  for (const HeldFile& file : finished) {
    TellHeldFile(console, state, file, place + "/" + EscapeControls(file.held));
  }
  return std::nullopt;
}

}  // namespace tidewell
