#!/bin/sh
# The shipped service keeps the run's confinement and waits for the clock:
# the system calls its SystemCallFilter= lines allow, as this systemd
# expands their groups (systemd-analyze syscall-filter), hold the three
# Landlock calls and prctl (no_new_privs), which the run confines itself
# with; beside the groups the lines name those three calls and nothing else;
# and the service is ordered after time-set.target and time-sync.target.
# Exits 77 (skipped) without systemd-analyze, whose groups decide.
# Usage: check_unit_filter.sh EXAMPLES-DIRECTORY
set -eu
unit=$1/tidewell.service
fail() { echo "$*"; exit 1; }

after=$(sed -n 's/^After=//p' "$unit")
for target in time-set.target time-sync.target; do
  case " $after " in
    *" $target "*) ;;
    *) fail "tidewell.service is not ordered after $target: After=$after" ;;
  esac
done
echo "tidewell.service: after time-set.target and time-sync.target"

command -v systemd-analyze >/dev/null 2>&1 || {
  echo "systemd-analyze is not installed; the unit's system call filter is not checked"
  exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# expand ITEM...: the system calls of each name or @group, one a line;
# groups hold groups.
expand() {
  for item in "$@"; do
    case $item in
      @*)
        members=$(systemd-analyze syscall-filter --no-pager "$item" |
                  sed -n '2,$ { /^ *#/d; /^ *$/d; s/^ *//; p; }') ||
          fail "systemd-analyze does not know the group $item"
        test -n "$members" || fail "the group $item is empty"
        # shellcheck disable=SC2086
        expand $members
        ;;
      *) echo "$item" ;;
    esac
  done
}

# The lines in their order, as systemd combines them: the first one allows
# (the filter is an allow list), a later one allows more, a "~" one takes
# its calls away.
: >"$scratch/allowed"
first=yes
sed -n 's/^SystemCallFilter=//p' "$unit" >"$scratch/lines"
test -s "$scratch/lines" || fail "tidewell.service has no SystemCallFilter="
while IFS= read -r line; do
  case $line in
    "~"*)
      test "$first" = no || fail "the first SystemCallFilter= line is a deny list: $line"
      # shellcheck disable=SC2086
      expand ${line#"~"} | sort -u >"$scratch/denied"
      sort -u "$scratch/allowed" | comm -23 - "$scratch/denied" >"$scratch/kept"
      mv "$scratch/kept" "$scratch/allowed"
      ;;
    *)
      # shellcheck disable=SC2086
      expand $line >>"$scratch/allowed"
      # Names beside the groups: Landlock's three alone.
      for item in $line; do
        case $item in
          @*) ;;
          landlock_create_ruleset | landlock_add_rule | landlock_restrict_self) ;;
          *) fail "tidewell.service allows $item by name; only Landlock's calls are meant" ;;
        esac
      done
      ;;
  esac
  first=no
done <"$scratch/lines"

known=$(expand @known)
for call in landlock_create_ruleset landlock_add_rule landlock_restrict_self prctl; do
  # A name this systemd does not know is dropped from the filter with a
  # warning, and the call refused.
  echo "$known" | grep -qx "$call" || fail "this systemd does not know $call"
  grep -qx "$call" "$scratch/allowed" ||
    fail "tidewell.service's SystemCallFilter= refuses $call: the run would be unconfined"
done
echo "tidewell.service: its SystemCallFilter= allows landlock_create_ruleset, landlock_add_rule, landlock_restrict_self and prctl"
