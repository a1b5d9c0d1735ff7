#!/bin/sh
# The cron file and the systemd service of the examples: the cron file has a
# name that Debian's cron reads in /etc/cron.d (no dot), under which the
# README and the manual name it; both run as the account that owns the mail
# directory (the same one), both pass -k and the same --max-delete; and the
# cron line's own command, run on a directory where one old mail file of
# twenty is read-only, prunes the four other old ones, keeps that one
# quietly (its line in the log, nothing on standard error, which cron would
# mail every night) and exits with status 0, printing nothing; on a
# directory where every file is old, as after the clock jumped ahead, it
# deletes none, says so and exits with status 25, which leaves the service
# failed (no SuccessExitStatus= takes it for a success).
# Usage: check_examples.sh EXAMPLES-DIRECTORY TIDEWELL README MANUAL-SOURCE
#        TIDEWELL-LOG-LINES
set -eu
examples=$1
program=$2
readme=$3
manual=$4
log_lines=$5
. "$(dirname "$0")/log_lines.sh"
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }

# The name the documents give, as installed: examples/cron.d/tidewell, to
# be copied to /etc/cron.d/tidewell. Debian's cron reads there only names of
# letters, digits, "_" and "-".
cron=cron.d/tidewell
test -f "$examples/$cron" || fail "no $cron among the examples"
echo "${cron##*/}" | grep -qE '^[A-Za-z0-9_-]+$' ||
  fail "$cron: Debian's cron skips that name in /etc/cron.d"
grep -qF "/usr/share/doc/tidewell/examples/$cron" "$readme" ||
  fail "the README does not name /usr/share/doc/tidewell/examples/$cron"
# The manual's FILES lists it under /usr/share/doc/tidewell/examples/.
grep -qxF ".B $cron" "$manual" || fail "the manual's FILES does not name $cron"
for document in "$readme" "$manual"; do
  if grep -qF 'tidewell.cron' "$document"; then
    fail "$document still names tidewell.cron"
  fi
done

line=$(grep -E '^[0-9*]' "$examples/$cron") || fail "$cron: no cron line"
cron_user=$(echo "$line" | awk '{ print $6 }')
unit_user=$(sed -n 's/^User=//p' "$examples/tidewell.service")
test "$cron_user" != root || fail "$cron runs as root: $line"
test "$cron_user" = "$unit_user" ||
  fail "the cron line runs as $cron_user, the service as $unit_user"
command=$(echo "$line" | cut -d' ' -f7-)
case " $command " in
  *" -k "*) ;;
  *) fail "$cron does not pass -k: $line" ;;
esac
case "$(sed -n 's/^ExecStart=//p' "$examples/tidewell.service") " in
  *" -k "*) ;;
  *) fail "tidewell.service does not pass -k" ;;
esac
# The same cap in both, as each file writes its "%" (cron "\%", a unit "%%").
cron_cap=$(echo "$command" | sed -n 's/.*--max-delete=\([^ ]*\).*/\1/p' | sed 's/\\%/%/g')
unit_cap=$(sed -n 's/^ExecStart=.*--max-delete=\([^ ]*\).*/\1/p' "$examples/tidewell.service" |
           sed 's/%%/%/g')
test -n "$cron_cap" || fail "$cron does not pass --max-delete: $line"
test "$cron_cap" = "$unit_cap" ||
  fail "the cron line caps at $cron_cap, the service at ${unit_cap:-nothing}"

# The cron line's command, with this build and a scratch mail directory.
mail="$scratch/srv/brix/mail"
mkdir -p "$mail"
# A night of an ordinary store: five of twenty old, well within the cap.
for n in 1 2 3 4 5; do
  touch -d "$(date -d '100 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL$n.DAT"
done
for n in $(seq 6 20); do
  touch -d "$(date -d '3 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL$n.DAT"
done
# Read-only by its mode, as DOS would see it; first in the listing.
chmod a-w "$mail/MAIL1.DAT"
# The command as cron runs it: through sh, "\%" being "%" there.
command=$(echo "$command" | sed "s|/usr/bin/tidewell|$program|; s|/srv/brix/mail|$mail|")
status=0
sh -c "$command" >"$scratch/out" 2>"$scratch/err" || status=$?
test "$status" -eq 0 || fail "the cron line's run: status $status, not 0: $(cat "$scratch/err")"
test ! -s "$scratch/out" || fail "the cron line printed: $(cat "$scratch/out")"
test ! -s "$scratch/err" || fail "standard error: $(cat "$scratch/err")"
grep -q "^$(left_line_pattern MAIL1.DAT "kept: read-only")" "$mail/TideWell.Log" ||
  fail "the log does not name the file kept: $(cat "$mail/TideWell.Log")"
left=$(cd "$mail" && ls | tr '\n' ' ')
test "$left" = "$(printf 'MAIL%s.DAT ' 1 $(seq 6 20) | tr ' ' '\n' | sort | tr '\n' ' ')TideWell.Log " ||
  fail "left in the directory: $left"
grep -q "^$(total_line_pattern 4 20)" "$mail/TideWell.Log" ||
  fail "the log has no total of 4/20: $(cat "$mail/TideWell.Log")"
echo "the cron line and the service: the mail's owner, -k, and the run goes on: ok"

# The night the clock jumped: the sixteen files left are all old by it
# (the read-only one, which is left whatever happens, does not count), and
# none goes.
for name in "$mail"/MAIL*.DAT; do
  touch -d "$(date -d '100 days ago' +%Y-%m-%d) 12:00" "$name"
done
before=$(cd "$mail" && ls)
status=0
sh -c "$command" >"$scratch/out" 2>"$scratch/err" || status=$?
test "$status" -eq 25 || fail "the capped run: status $status, not 25: $(cat "$scratch/err")"
test ! -s "$scratch/out" || fail "the capped run printed: $(cat "$scratch/out")"
grep -qx "tidewell: 15 of 16 mail files would be deleted, more than --max-delete=$cron_cap allows ([0-9]*); nothing deleted" \
  "$scratch/err" || fail "the capped run's standard error: $(cat "$scratch/err")"
test "$(cd "$mail" && ls)" = "$before" || fail "the capped run deleted: $(cd "$mail" && ls)"
test "$(grep -c "^$(total_line_pattern 0 16)" "$mail/TideWell.Log")" -eq 1 ||
  fail "the log has no total of 0/16: $(cat "$mail/TideWell.Log")"
grep -q "^$(held_line_pattern "15 of 16 mail files would be deleted")" "$mail/TideWell.Log" ||
  fail "the log does not say the cap held the run: $(cat "$mail/TideWell.Log")"
# A night the cap held back is one to look at: the unit ends failed.
if grep -q '^SuccessExitStatus=.*25' "$examples/tidewell.service"; then
  fail "tidewell.service takes a run its cap held back for a success"
fi
echo "the cron line on a store that is all old by the clock: nothing deleted, status 25: ok"
