#!/bin/sh
# Runs each fuzz target for a bounded time from its seed corpus, the targets
# at the same time, each for the whole time. New inputs go to a scratch
# directory, so the corpus in the tree changes only by hand; a failing input
# is left in build/fuzz/, the target's log is printed and the script fails.
# Usage: tools/fuzz.sh [SECONDS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$top/build/fuzz
targets="command_tail day_numbers mail_names"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in $targets; do
  mkdir "$scratch/$target"
  "$build/fuzz_$target" "$scratch/$target" "$top/fuzz/corpus/$target" \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/" >"$build/fuzz_$target.log" 2>&1 &
  echo $! >"$scratch/$target.pid"
done
echo "fuzz: $targets, $seconds s each, at once"
status=0
for target in $targets; do
  if wait "$(cat "$scratch/$target.pid")"; then
    echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' \
      "$build/fuzz_$target.log" || echo 'no count')"
  else
    echo "fuzz_$target: failed; the end of its log:"
    tail -n 40 "$build/fuzz_$target.log"
    status=1
  fi
done
exit $status
