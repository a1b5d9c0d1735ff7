#include "platform/windows/windows_console.h"

#include <string>

namespace tidewell {
namespace {

// Every line on a Windows screen ends in CR LF: the lines of the run have it
// already, the help, the version and the standard-error lines get it here.
std::string WithCrLf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
    text += bytes[i];
  }
  return text;
}

// Console text is UTF-16 from the code page 437 bytes, so that it shows
// right whatever code page the console has.
DWORD WriteToConsole(HANDLE console, std::string_view bytes) {
  const std::wstring text = Wide(bytes);
  DWORD written = 0;
  if (WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
      0) {
    return GetLastError();
  }
  return 0;
}

// What the key wait's console control handler needs.
HANDLE g_key_input = INVALID_HANDLE_VALUE;
DWORD g_saved_input_mode = 0;

// Ctrl-C, Ctrl-Break or a closing console during the wait: the console's
// input mode is given back. Ctrl-C and Ctrl-Break then end the program after
// a line end, with the status Windows gives a program ended by Ctrl-C
// (STATUS_CONTROL_C_EXIT), which the default handler does not give under
// Wine; a closing console is left to the default handler.
BOOL WINAPI RestoreInputMode(DWORD event) {
  SetConsoleMode(g_key_input, g_saved_input_mode);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
         key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

}  // namespace

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

DWORD WriteBytes(HANDLE stream, std::string_view bytes) {
  size_t placed = 0;
  const auto write = [stream](std::string_view rest) { return WriteOnce(stream, rest); };
  return WriteAll(bytes, write, ERROR_WRITE_FAULT, placed);
}

DWORD WriteStandardText(HANDLE stream, bool console, std::string_view cp437) {
  const std::string text = WithCrLf(cp437);
  return console ? WriteToConsole(stream, text) : WriteBytes(stream, text);
}

void WaitForConsoleKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (GetConsoleMode(input, &saved) == 0) return;
  g_key_input = input;
  g_saved_input_mode = saved;
  // The handler is in place before the pause and the mode change, so that
  // a Ctrl-C at any moment once the prompt is shown ends the run alike,
  // and cannot leave the console without its line input and echo.
  SetConsoleCtrlHandler(RestoreInputMode, TRUE);
  Sleep(250);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                            ENABLE_PROCESSED_INPUT);
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) != 0) {
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  // What the key left behind (its release, the rest of a pasted text) is
  // not for the next program.
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, saved);
  SetConsoleCtrlHandler(RestoreInputMode, FALSE);
}

}  // namespace tidewell
