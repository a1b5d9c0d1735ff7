// The platform of the system the program is built for: POSIX or Windows,
// chosen by the build, so that nothing outside this folder names either.
#ifndef TIDEWELL_PLATFORM_SYSTEM_PLATFORM_H_
#define TIDEWELL_PLATFORM_SYSTEM_PLATFORM_H_

#include <memory>

#include "platform/platform.h"

namespace tidewell {

/// The real platform, for the words of main's command line.
std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_SYSTEM_PLATFORM_H_
