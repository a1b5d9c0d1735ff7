// Code page 437 shown on a UTF-8 terminal.
#ifndef TIDEWELL_PLATFORM_CP437_H_
#define TIDEWELL_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace tidewell {

/// Each byte from 80h up becomes the UTF-8 form of its code page 437
/// character; lower bytes stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_CP437_H_
