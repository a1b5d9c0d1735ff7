#!/bin/sh
# tidewell.exe on a console: Wine gives a program a console when it runs on a
# terminal, so the program is run here on the pseudo-terminal of script(1).
# Checks the banner written as UTF-16 (shown in UTF-8 here, alpha and all),
# the count line, the standard error line of a fatal stop before its key
# wait, and the key wait, which must end at a key,
# and at Ctrl-C after a line end with the status of Ctrl-C (C000013Ah, of
# which a Unix parent sees the low byte, 58).
# Usage: check_windows_console.sh WINE-COMMAND... -- TIDEWELL.EXE
set -eu
wine=""
# "cmake -E env" as env(1), which leaves no process between the terminal
# and Wine for a Ctrl-C to end.
if [ "$#" -ge 3 ] && [ "${1##*/}" = cmake ] && [ "$2" = -E ] && [ "$3" = env ]; then
  wine="env"
  shift 3
fi
while [ "$1" != "--" ]; do wine="$wine '$1'"; shift; done
shift
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The screen as text: the console's own escape sequences and carriage
# returns taken out, its one-column moves (for blanks) made blanks again.
plain() {
  sed -e 's/\x1b\[1\{0,1\}C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' \
      -e 's/\x1b\][^\x07]*\x07//g' | tr -d '\r'
}

# script(1) runs the command with $SHELL. The same shell everywhere, and one
# that outlives the Ctrl-C: the terminal sends SIGINT to the whole foreground
# group (Wine leaves ISIG on and turns the signal into the console's Ctrl-C),
# and dash waiting on a child dies of it unless it has a trap of its own.
# A trap, unlike an ignored signal, is not passed on to Wine.
SHELL=/bin/sh
export SHELL

# The program on the console, the screen kept in a file. KEY goes in only
# once the key wait is on the screen: typed before Wine has the console, a
# key would be echoed by the terminal into the middle of the banner, and a
# Ctrl-C would end everything with SIGINT. A k goes in again each second
# until the run has ended, a Ctrl-C (\003) once. The input stays open until
# then: at its end script(1) types an end of file, which the wait would take
# for a key.
on_console() {
  : >"$scratch/screen"
  (i=0; sent=
   while [ $i -lt 120 ] && ! grep -q 'status [0-9]' "$scratch/screen"; do
     if [ -z "$sent" ] && grep -q "Hit any key" "$scratch/screen"; then
       sleep 1; printf "$2"; [ "$2" = k ] || sent=yes
     fi
     sleep 1; i=$((i + 1))
   done) |
    LC_ALL=C.UTF-8 timeout 180 script -qfec "trap : INT; cd '$1' && $wine '$program'; echo \"status \$?\"" \
      "$scratch/screen" >/dev/null || true
  plain <"$scratch/screen"
}

mkdir "$scratch/normal"
touch "$scratch/normal/MAIL1.DAT" "$scratch/normal/MAIL2.DAT"
screen=$(on_console "$scratch/normal" k)
for line in "Tidewell .099-(α) Brix Character Mail Packing Facilities" \
            "Analyzing Mail Files : 2" "Finis" "status 0"; do
  if ! printf '%s\n' "$screen" | grep -qF "$line"; then
    printf 'missing "%s" in:\n%s\n' "$line" "$screen"
    exit 1
  fi
done

mkdir -p "$scratch/stopping/TideWell.Log"
screen=$(on_console "$scratch/stopping" k)
for line in "Path/File access error in module TIDEWELL at address 2B10:0030" \
            "tidewell: TideWell.Log: is a folder, not a log (" \
            "Hit any key to return to system" "status 1"; do
  if ! printf '%s\n' "$screen" | grep -qF "$line"; then
    printf 'missing "%s" in:\n%s\n' "$line" "$screen"
    exit 1
  fi
done
# Standard error names the file on the console too, and before the wait.
if ! printf '%s\n' "$screen" | grep -A2 -F "at address 2B10:0030" |
    grep -qF "tidewell: TideWell.Log:"; then
  printf 'no standard error line before the key wait in:\n%s\n' "$screen"
  exit 1
fi
# Ctrl-C at the wait ends the run with the status of Ctrl-C, and the line
# of the wait is ended.
screen=$(on_console "$scratch/stopping" '\003')
for line in "Hit any key to return to system" "status 58"; do
  if ! printf '%s\n' "$screen" | grep -qxF "$line"; then
    printf 'no line "%s" after Ctrl-C in:\n%s\n' "$line" "$screen"
    exit 1
  fi
done
echo "tidewell.exe on a console: ok"
