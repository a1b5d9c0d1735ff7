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
  const TailNumber number = ReadNumber(NormalizeCommandTail(raw));
  if (number.stop) {
    if (number.stop->failure != kOverflow && number.stop->failure != kTypeMismatch) std::abort();
    return 0;
  }
  const double value = number.value;
  if (!std::isfinite(value)) std::abort();
  if (value > 0) {
    const WholeNumber whole = RoundToWhole(value);
    if (whole.stop) {
      if (whole.stop->failure != kOverflow || value < 2147483647.5) std::abort();
    } else if (whole.value < 0 || std::fabs(whole.value - value) > 0.5) {
      std::abort();
    }
  }
  return 0;
}
