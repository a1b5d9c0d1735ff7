#!/bin/sh
# The layout of the C++ sources as .clang-format sets it, then clang-tidy
# over the program's own sources, with the checks of .clang-tidy and every
# warning an error. Needs the compile database of a configured
# build (the default preset writes one) and, for the Windows platform, which
# is built only for Windows, that of the Windows build (the windows preset
# writes one): it is checked for the MinGW-w64 target, with MinGW's headers.
# Prints the findings only: the "N warnings generated." counts of the
# headers it skips are not findings.
# Usage: tools/lint.sh [BUILD [WINDOWS-BUILD]]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/default}
windows_build=${2:-$top/build/windows}
jobs=$(nproc 2>/dev/null || echo 4)
cd "$top"
status=0
# Every C++ file of the program, its tests and fuzz targets, as clang-format
# would write it; a file it would change is named.
sources=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 2>/dev/null ||
          find src tests fuzz -name '*.cpp' -o -name '*.h')
if ! printf '%s\n' $sources | xargs clang-format --dry-run --Werror 2>&1 | grep -m 20 'error:'; then
  :
else
  echo "clang-format: the files above differ from .clang-format (clang-format -i FILE)" >&2
  status=1
fi
output=$(find src -name '*.cpp' ! -name 'windows_*' | sort |
         xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet 2>&1) || status=$?
if [ -f "$windows_build/compile_commands.json" ]; then
  # clang finds MinGW's C headers by the target, not the C++ ones of its
  # GCC; those are where that GCC looks for them.
  mingw_cxx=$(sed -n 's/^TIDEWELL_MINGW_CXX:FILEPATH=//p' "$windows_build/CMakeCache.txt")
  set -- $("$mingw_cxx" -E -x c++ -v - </dev/null 2>&1 |
           sed -n '/^#include <...> search starts here:/,/^End of search list./p' |
           grep '/c++' | sed 's/^ */--extra-arg=-isystem/')
  windows_output=$(find src -name 'windows_*.cpp' | sort |
                   xargs -P "$jobs" -n 1 clang-tidy -p "$windows_build" --quiet \
                     --extra-arg=--target=x86_64-w64-mingw32 "$@" 2>&1) || status=$?
  output=$(printf '%s\n%s\n' "$output" "$windows_output")
else
  echo "clang-tidy: no Windows build in $windows_build; the Windows platform is not checked" >&2
fi
findings=$(printf '%s\n' "$output" |
           grep -v -E '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?(generated|treated as errors?)\.?$|^$' || true)
if [ -n "$findings" ]; then
  printf '%s\n' "$findings"
fi
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: clean"
