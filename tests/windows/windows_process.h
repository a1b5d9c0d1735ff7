// Starting a program for the Windows tests, as the Task Scheduler or a
// prompt would: a command line run in a folder, standard input from NUL and
// its output into files, and where the tidewell.exe under test stands.
#ifndef TIDEWELL_TESTS_WINDOWS_WINDOWS_PROCESS_H_
#define TIDEWELL_TESTS_WINDOWS_WINDOWS_PROCESS_H_

#include <string>

namespace tidewell::testing {

/// The tidewell.exe beside the test program.
std::string ProgramBesideTests();

struct ProcessResult {
  int status = -1;  // the exit code, or -1 for a program that did not end
  std::string out;
  std::string err;
};

/// Runs `command_line` in `folder`, standard output into `out_path` and
/// standard error into `err_path`, or into `out_path` too when that is
/// empty; a program that has not ended after `timeout_ms` is stopped. The
/// files are read and removed. `without_console` starts it as a scheduled
/// task is started, with no console of its own.
ProcessResult RunCommandLine(std::string command_line, const std::string& folder,
                             const std::string& out_path, const std::string& err_path,
                             unsigned long timeout_ms, bool without_console = false);

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_WINDOWS_WINDOWS_PROCESS_H_
