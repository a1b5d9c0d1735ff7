// For the POSIX tests that run the harnesses of tests/harness (a Samba share,
// Wine) or ask what the kernel offers: a shell command line run to its end,
// its words quoted, and the harnesses' paths.
#ifndef TIDEWELL_TESTS_E2E_HARNESS_RUN_H_
#define TIDEWELL_TESTS_E2E_HARNESS_RUN_H_

#include <string>

namespace tidewell::testing {

/// True when the kernel offers Landlock (any ABI).
bool KernelHasLandlock();

/// The lines of --check for a scratch directory that holds a file of the
/// test account's: its in-use check (InUseLineHere), and whether a run
/// there is confined, as this test process finds Landlock (it has the
/// run's filters, if any).
std::string ConfinementLineHere();

/// The in-use check line of --check for a scratch directory that holds a
/// file of the test account's, as a read lease on a file of the test's own
/// there finds the file system.
std::string InUseLineHere();

/// The harnesses' status (tests/harness) for "cannot start here", with the
/// reason on their standard error.
inline constexpr int kCannotStart = 77;

/// What a shell command line printed, standard output and error together,
/// and its exit status (-1 when it did not exit).
struct ToolRun {
  int status = -1;
  std::string output;
};
/// Runs a shell command line, with no standard input.
ToolRun RunTool(const std::string& command);

/// A word between single quotes, for a shell command line. Every word a
/// test puts there is its own (a path under a scratch directory or of the
/// source tree, a file name, a client command); none holds a quote.
std::string Quoted(const std::string& word);

/// A harness of the source tree's tests/harness.
std::string Harness(const char* name);

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_HARNESS_RUN_H_
