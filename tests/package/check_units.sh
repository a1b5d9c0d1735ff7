#!/bin/sh
# The shipped systemd units: both pass "systemd-analyze verify", the
# service's exposure by "systemd-analyze security" is 2.0 or lower (OK), and
# tidewell does its work within the service's limits. As systemd need not be
# the init process here (it is not in a container), those limits are built
# with unshare and setpriv: a read-only root with only the mail directory
# writable, no network, and the run as the mail's owner with no capability
# and no new privileges. Exits 77 (skipped) when none of it can be checked.
# Usage: check_units.sh EXAMPLES-DIRECTORY MANUAL-PAGE TIDEWELL TIDEWELL-LOG-LINES
set -eu
examples=$1
manual=$2
program=$3
log_lines=$4
. "$(dirname "$0")/log_lines.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
checked=no

if command -v systemd-analyze >/dev/null 2>&1; then
  # verify wants the program and the manual page that the units name where
  # the package puts them; here they are the ones just built.
  mkdir -p "$scratch/units" "$scratch/man/man1"
  cp "$manual" "$scratch/man/man1/tidewell.1"
  grep -q '^ExecStart=/usr/bin/tidewell ' "$examples/tidewell.service" ||
    fail "tidewell.service: no ExecStart=/usr/bin/tidewell to check"
  sed "s|^ExecStart=/usr/bin/tidewell |ExecStart=$program |" "$examples/tidewell.service" \
    >"$scratch/units/tidewell.service"
  cp "$examples/tidewell.timer" "$scratch/units/tidewell.timer"
  MANPATH="$scratch/man" systemd-analyze verify \
    "$scratch/units/tidewell.service" "$scratch/units/tidewell.timer" ||
    fail "the units do not verify"

  rating=$(systemd-analyze security --offline=yes --no-pager \
             "$examples/tidewell.service" 2>&1 | grep 'Overall exposure level') ||
    fail "systemd-analyze security gave no rating"
  exposure=$(echo "$rating" | sed 's/.*: \([0-9.]*\) .*/\1/')
  if ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
    fail "tidewell.service: exposure $exposure, more than 2.0: $rating"
  fi
  echo "tidewell.service: verifies, $rating"
  checked=yes
else
  echo "systemd-analyze is not installed; the units are not analysed"
fi

# The run within the unit's limits.
if [ "$(id -u)" -eq 0 ] && unshare --mount --net --fork true 2>/dev/null &&
   command -v setpriv >/dev/null 2>&1; then
  mail="$scratch/srv/brix/mail"
  mkdir -p "$mail"
  chmod 755 "$scratch"
  touch -d "$(date -d '100 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL1.DAT"
  touch -d "$(date -d '3 days ago' +%Y-%m-%d) 12:00" "$mail/MAIL2.DAT"
  printf 'earlier\r\n' >"$mail/TideWell.Log"
  chown -R nobody:nogroup "$mail"
  cp "$program" "$scratch/tidewell"
  chmod 755 "$scratch/tidewell"
  # A directory anyone may write, outside the mail directory: within the
  # limits it must be read-only too.
  mkdir "$scratch/open"
  chmod 1777 "$scratch/open"
  # ProtectSystem=strict with ReadWritePaths= the mail directory: the root
  # and the file system of the scratch directory read-only, but for a bind
  # mount of the mail directory; PrivateNetwork=;
  # then User= with an empty CapabilityBoundingSet= and NoNewPrivileges=.
  # The unit's own ExecStart= words, from its WorkingDirectory=.
  # A unit file writes % as %%.
  words=$(sed -n 's|^ExecStart=/usr/bin/tidewell ||; T; s|%%|%|g; p' "$examples/tidewell.service")
  status=0
  unshare --mount --net --ipc --uts --pid --fork --propagation private sh -c '
    set -e
    mount --bind "$1" "$1"
    mount -o remount,bind,ro /
    mount -o remount,bind,ro "$(findmnt -no TARGET -T "$2")"
    cd "$1"
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
      --bounding-set=-all --inh-caps=-all sh -c "
        if touch \"$2/open/x\" 2>/dev/null; then echo \"$2/open is writable\"; exit 99; fi
        exec \"$2/tidewell\" $3"
  ' sh "$mail" "$scratch" "$words" >"$scratch/out" 2>"$scratch/err" || status=$?
  test "$status" -eq 0 ||
    fail "tidewell within the unit's limits: status $status: $(cat "$scratch/out" "$scratch/err")"
  test ! -e "$mail/MAIL1.DAT" || fail "MAIL1.DAT, 100 days old, is still there"
  test -e "$mail/MAIL2.DAT" || fail "MAIL2.DAT, 3 days old, is gone"
  grep -q "^$(killed_line_start_pattern MAIL1.DAT)" "$mail/TideWell.Log" || fail "the log has no deletion line"
  grep -q "^$(total_line_pattern 1 2)" "$mail/TideWell.Log" || fail "the log has no summary"
  test -s "$scratch/err" && fail "standard error: $(cat "$scratch/err")"
  echo "tidewell within the unit's limits: ok"
  checked=yes
else
  echo "not root, or no unshare and setpriv here: the run within the limits is not checked"
fi
test "$checked" = yes || exit 77
