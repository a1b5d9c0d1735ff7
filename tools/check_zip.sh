#!/bin/sh
# Makes the Windows ZIP archive of a Windows build and checks that it holds
# the program, the manual as text, the README and the copyright.
set -eu
build=$1
(cd "$build" && cpack -G ZIP >/dev/null)
archive="$build/tidewell-$2-win64.zip"
contents=$(cmake -E tar tf "$archive")
for file in tidewell.exe tidewell.txt README.md copyright; do
  if ! echo "$contents" | grep -q "/$file\$"; then
    echo "$archive: $file is missing"
    exit 1
  fi
done
echo "$archive: ok"
