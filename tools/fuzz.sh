#!/bin/sh
# Runs each fuzz target for a bounded time from its seed corpus. New inputs
# go to a scratch directory, so the corpus in the tree changes only by hand;
# a failing input is left in build/fuzz/ and the script fails.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$top/build/fuzz
for target in command_tail day_numbers mail_names; do
  scratch=$(mktemp -d)
  echo "fuzz_$target: $seconds s"
  if ! "$build/fuzz_$target" "$scratch" "$top/fuzz/corpus/$target" \
      -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/" >"$build/fuzz_$target.log" 2>&1; then
    tail -n 40 "$build/fuzz_$target.log"
    rm -rf "$scratch"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$build/fuzz_$target.log" || true
  rm -rf "$scratch"
done
