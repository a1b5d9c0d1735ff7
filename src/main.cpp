// tidewell: prunes old Brix mail files in the current directory and logs the
// run in TideWell.Log.
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  tidewell::PosixPlatform platform(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  return tidewell::RunDriver(platform);
}
