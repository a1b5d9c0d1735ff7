#!/bin/sh
# Makes a small Brix mail directory with files of chosen ages, runs tidewell
# in it with the default retention of 30 days, and shows what happened.
set -eu
binary=$1
dir=$2

rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
for age in 2 10 29 30 45 400; do
  touch -d "$age days ago 12:00" "MAIL$age.DAT"
done
touch -d "90 days ago 12:00" NOTES.TXT "mail archive.dat"

echo "Demo mail directory $dir before the run:"
ls -l --time-style=+%Y-%m-%d | tail -n +2
echo
echo "Running: tidewell   (retention 30 days by default)"
"$binary"
echo
echo "Left in the directory:"
ls -1
echo
echo "Held in .TideWell.Hold until the next run, which removes what nobody wrote:"
ls -1 .TideWell.Hold 2>/dev/null || echo "(nothing)"
echo
echo "TideWell.Log (code page 437, shown as UTF-8):"
iconv -f CP437 -t UTF-8 TideWell.Log | tr -d '\r'
