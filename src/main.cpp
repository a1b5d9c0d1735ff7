// tidewell: prunes old Brix mail files in the current directory and logs the
// run in TideWell.Log.
#include "driver/run_driver.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  const auto platform = tidewell::MakeSystemPlatform(argc, argv);
  return tidewell::RunDriver(*platform);
}
