#include "driver/run_place.h"

#include <string>
#include <vector>

#include "driver/service_failure.h"

namespace tidewell {

// Each -C in turn, a relative one from where the one before led, as make
// and git take theirs.
Stop EnterRunDirectories(RunPlace& place, CommandLine& command_line,
                         const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (const Status status = place.EnterDirectory(directory); !status.ok()) {
      // An empty DIR is shown as such, not dropped from the line.
      return ServiceStop(Service::kEnterDirectory, status,
                         directory.empty() ? std::string("''") : command_line.ShownWord(directory));
    }
  }
  return std::nullopt;
}

}  // namespace tidewell
