// The terminal on POSIX: whether it takes cursor escapes, its width, and
// the wait for one key with the terminal's settings given back whatever
// signal comes.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_TERMINAL_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_TERMINAL_H_

namespace tidewell {

/// True when the terminfo database describes the terminal named `term`
/// (TERM), which then takes cursor escapes.
bool TerminalKnown(const char* term);

/// The column count of the terminal on `fd`; `otherwise` when it tells none.
int TerminalWidth(int fd, int otherwise);

/// A short pause, then waits for one key on standard input with the
/// type-ahead discarded and nothing echoed. A signal that ends the program
/// meanwhile gives the terminal back and ends it as the signal would; a
/// stop gives it back while stopped.
void WaitForKeyOnTerminal();

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_TERMINAL_H_
