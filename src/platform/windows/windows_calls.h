// What every Windows part of the platform makes its calls with: the
// conversions between code page 437 and UTF-16, and the failure of a call.
#ifndef TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CALLS_H_
#define TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CALLS_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "platform/file_checks.h"
#include "platform/status.h"

namespace tidewell {

std::wstring Wide(std::string_view cp437);

/// Each character in code page 437, "?" where it has none: a word or a
/// message is still shown, and an option written with such a character is
/// still named as unknown.
std::string Cp437OrQuestionMarks(std::wstring_view wide);

/// The system's words for an error, without the sentence's full stop.
std::string ErrorWords(DWORD error);

/// A failure of a call: the Win32 error as a DOS error (DosErrorFromWin32),
/// with the system's words for it.
Status Failed(DWORD error, FileOperation operation);

/// One WriteFile to `handle`.
WriteStep WriteOnce(HANDLE handle, std::string_view bytes);

/// What an open file is, by its handle, for the log's check: a device or a
/// pipe is no file on a disk, nor is a directory or a reparse point. Its
/// read-only attribute is not asked: an open for writing refuses such a
/// file itself, and a reading takes it as any other.
OpenedFileFacts FactsOfOpenedFile(HANDLE file);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_WINDOWS_CALLS_H_
