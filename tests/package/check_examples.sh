#!/bin/sh
# The cron line and the systemd service of the examples: both run as the
# account that owns the mail directory (the same one), both pass -k, and the
# cron line's own command, run on a directory where one old mail file is
# read-only, prunes the four other old ones, names the one it left on
# standard error and exits with status 1, printing nothing else.
# Usage: check_examples.sh EXAMPLES-DIRECTORY TIDEWELL
set -eu
examples=$1
program=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }

line=$(grep -E '^[0-9*]' "$examples/tidewell.cron") || fail "tidewell.cron: no cron line"
cron_user=$(echo "$line" | awk '{ print $6 }')
unit_user=$(sed -n 's/^User=//p' "$examples/tidewell.service")
test "$cron_user" != root || fail "tidewell.cron runs as root: $line"
test "$cron_user" = "$unit_user" ||
  fail "the cron line runs as $cron_user, the service as $unit_user"
command=$(echo "$line" | cut -d' ' -f7-)
case " $command " in
  *" -k "*) ;;
  *) fail "tidewell.cron does not pass -k: $line" ;;
esac
case "$(sed -n 's/^ExecStart=//p' "$examples/tidewell.service") " in
  *" -k "*) ;;
  *) fail "tidewell.service does not pass -k" ;;
esac

# The cron line's command, with this build and a scratch mail directory.
mail="$scratch/srv/brix/mail"
mkdir -p "$mail"
for n in 1 2 3 4 5; do
  touch -d "$(date -d '100 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL$n.DAT"
done
touch -d "$(date -d '3 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL6.DAT"
# Read-only by its mode, as DOS would see it; first in the listing.
chmod a-w "$mail/MAIL1.DAT"
command=$(echo "$command" | sed "s|/usr/bin/tidewell|$program|; s|/srv/brix/mail|$mail|")
status=0
sh -c "$command" >"$scratch/out" 2>"$scratch/err" || status=$?
test "$status" -eq 1 || fail "the cron line's run: status $status, not 1: $(cat "$scratch/err")"
test ! -s "$scratch/out" || fail "the cron line printed: $(cat "$scratch/out")"
test "$(cat "$scratch/err")" = \
  "tidewell: MAIL1.DAT: read-only, not removed (Path/File access error)" ||
  fail "standard error: $(cat "$scratch/err")"
left=$(cd "$mail" && echo *)
test "$left" = "MAIL1.DAT MAIL6.DAT TideWell.Log" || fail "left in the directory: $left"
grep -q "^+ Total 4/6 deleted this run" "$mail/TideWell.Log" ||
  fail "the log has no total of 4/6: $(cat "$mail/TideWell.Log")"
echo "the cron line and the service: the mail's owner, -k, and the run goes on: ok"
