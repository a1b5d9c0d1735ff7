#!/bin/sh
# Makes the Windows ZIP archive of a Windows build and checks that it holds
# the program, the batch file of the scheduled task, the Windows manual, the
# Windows README and the licence, the texts with CR LF line ends only, the
# batch file without a byte order mark, the manual the one for Windows and of
# this version, and the Task Scheduler line that the tests run in both.
# Usage: check_zip.sh BUILD VERSION
set -eu
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$archive: $*"; exit 1; }
(cd "$build" && cpack -G ZIP >/dev/null)
archive="$build/tidewell-$version-win64.zip"
(cd "$scratch" && cmake -E tar xf "$archive")
top="$scratch/tidewell-$version-win64"
for file in tidewell.exe tidewell-night.cmd tidewell.txt README.txt LICENSE.txt; do
  test -f "$top/$file" || fail "$file is missing"
done
cr=$(printf '\r')
for file in tidewell-night.cmd tidewell.txt README.txt LICENSE.txt; do
  # No line without its carriage return.
  if LC_ALL=C grep -qv "$cr\$" "$top/$file"; then
    fail "$file does not have CR LF line ends throughout"
  fi
done
# cmd.exe would take a mark for part of the first command.
head -n 1 "$top/tidewell-night.cmd" | grep -q '^@echo off' ||
  fail "tidewell-night.cmd does not begin with @echo off"
test "$(head -c 3 "$top/tidewell.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ||
  fail "tidewell.txt has no UTF-8 byte order mark"
head -n 1 "$top/tidewell.txt" | grep -qF "tidewell $version" ||
  fail "tidewell.txt is not the manual of $version"
grep -qF 'C:\Program Files\Tidewell\tidewell.exe' "$top/tidewell.txt" ||
  fail "tidewell.txt is not the Windows manual"
if grep -qE '/usr/bin|cron|flock|umask' "$top/tidewell.txt"; then
  fail "tidewell.txt speaks of Linux"
fi
# The README of the kit speaks of Windows: its paths and its scheduler.
grep -qF 'tidewell /C D:\BRIX\MAIL 14' "$top/README.txt" ||
  fail "README.txt is not the Windows README"
grep -qF 'schtasks /create' "$top/README.txt" || fail "README.txt has no Task Scheduler line"
if grep -qE 'apt-get|systemd|cron|/usr/bin|/srv/' "$top/README.txt"; then
  fail "README.txt speaks of Linux"
fi
# The line of tests/windows/task_line_test.cpp, in both texts.
line='schtasks /create /tn Tidewell /sc daily /st 03:00 /ru SYSTEM /tr "\"C:\Program Files\Tidewell\tidewell-night.cmd\" D:\BRIX\MAIL D:\BRIX\tidewell-errors.txt /K /M 25% 14"'
for file in README.txt tidewell.txt; do
  grep -qF "$line" "$top/$file" || fail "$file has not the Task Scheduler line of the tests"
done
grep -q '^Permission is hereby granted' "$top/LICENSE.txt" || fail "LICENSE.txt is not the licence"
echo "$archive: ok"
