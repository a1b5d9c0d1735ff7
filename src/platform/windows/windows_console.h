// The console on Windows: code page 437 text written as UTF-16 to a console
// and as bytes to a redirected stream, and the wait for one key.
#ifndef TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
#define TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_

#include <string_view>

#include "platform/windows/windows_calls.h"

namespace tidewell {

bool IsConsole(HANDLE handle);

/// Writes code page 437 text to a standard stream, every line ending in
/// CR LF: as UTF-16 when `console`, so that it shows right whatever code
/// page the console has, and as the bytes otherwise. 0, or the system's
/// error of the write that failed.
DWORD WriteStandardText(HANDLE stream, bool console, std::string_view cp437);

/// Writes the bytes as they are. 0, or the system's error.
DWORD WriteBytes(HANDLE stream, std::string_view bytes);

/// A short pause, then waits for one key of the console's input with the
/// type-ahead discarded and nothing echoed, the input mode given back
/// whatever comes.
void WaitForConsoleKey();

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
