// Any command tail either reads as a finite number, or stops the run with
// one of the two failures that number reading knows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/command_tail.h"
#include "text/fatal_stop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewell;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = ReadNumber(NormalizeCommandTail(raw));
  } catch (const FatalStop& stop) {
    if (stop.failure != kOverflow && stop.failure != kTypeMismatch) std::abort();
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  if (value > 0) {
    try {
      const int32_t days = RoundToWhole(value);
      if (days < 0 || std::fabs(days - value) > 0.5) std::abort();
    } catch (const FatalStop& stop) {
      if (stop.failure != kOverflow || value < 2147483647.5) std::abort();
    }
  }
  return 0;
}
