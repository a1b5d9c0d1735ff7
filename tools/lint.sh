#!/bin/sh
# clang-tidy over the program's own sources, with the checks of .clang-tidy
# and every warning an error. Needs the compile database of a configured
# build (the default preset writes one).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/default}
cd "$top"
find src -name '*.cpp' | sort | xargs -P 4 -n 1 clang-tidy -p "$build" --quiet
echo "clang-tidy: clean"
