#!/bin/sh
# clang-tidy over the program's own sources, with the checks of .clang-tidy
# and every warning an error. Needs the compile database of a configured
# build (the default preset writes one). Prints the findings only: the
# "N warnings generated." counts of the headers it skips are not findings.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/default}
cd "$top"
status=0
# The Windows platform is built, and so checked, only for Windows.
output=$(find src -name '*.cpp' ! -name 'windows_*' | sort |
         xargs -P 4 -n 1 clang-tidy -p "$build" --quiet 2>&1) || status=$?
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
