#!/bin/sh
# The shipped logrotate example, pointed at a scratch mail directory, rotates
# a real log twice between runs of tidewell: each rotation renames the log
# (the rotated file is the very file the runs wrote, not a copy), the next
# run starts a new one, and no byte of any block is lost or changed, CR LF
# and code page 437 included. Exits 77 (skipped) where logrotate is not
# installed.
# Usage: check_logrotate.sh EXAMPLE TIDEWELL TIDEWELL-LOG-LINES
set -eu
example=$1
program=$2
log_lines=$3
. "$(dirname "$0")/log_lines.sh"
if ! command -v logrotate >/dev/null 2>&1; then
  echo "logrotate is not installed; the example is not checked"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mail="$scratch/mail"
mkdir "$mail"

# The example as shipped but for the directory and the account.
sed -e "s|^/srv/brix/mail/TideWell.Log {|$mail/TideWell.Log {|" \
    -e "s|^\([[:space:]]*su\) .*|\1 $(id -un) $(id -gn)|" "$example" >"$scratch/config"
if ! grep -q "^$mail/TideWell.Log {" "$scratch/config"; then
  echo "$example: no /srv/brix/mail/TideWell.Log entry to point elsewhere"
  exit 1
fi

fail() { echo "$*"; exit 1; }
# A mail file dated at noon the given number of days ago.
mail_file() { touch -d "$(date -d "$2 days ago" +%Y-%m-%d) 12:00" "$mail/$1"; }
run() { (cd "$mail" && "$program" 14 >/dev/null) || fail "tidewell failed"; }
rotate() {
  before=$(stat -c %i "$mail/TideWell.Log")
  logrotate -f -s "$scratch/state" "$scratch/config" || fail "logrotate failed"
  test ! -e "$mail/TideWell.Log" || fail "the log is still there after a rotation"
  test "$(stat -c %i "$mail/TideWell.Log.1")" = "$before" ||
    fail "the rotated log is a copy, not the log itself"
}
# The block of one run: from its header to the separator, CR LF throughout.
one_block() {
  test "$(head -c ${#header_line_start} "$1")" = "$header_line_start" ||
    fail "$1 does not start with a block"
  test "$(tail -c $((${#separator_line_hex} / 2)) "$1" | od -An -tx1 | tr -d ' \n')" = \
    "$separator_line_hex" ||
    fail "$1 does not end with the separator line and CR LF"
}

mail_file MAIL1.DAT 100
mail_file MAIL2.DAT 3
run
cp "$mail/TideWell.Log" "$scratch/first"
one_block "$scratch/first"
grep -q "^$(killed_line_start_pattern MAIL1.DAT)" "$scratch/first" || fail "the first run deleted nothing"

rotate
cmp "$mail/TideWell.Log.1" "$scratch/first" || fail "the first rotation changed the log"

mail_file MAIL3.DAT 20
run
cp "$mail/TideWell.Log" "$scratch/second"
one_block "$scratch/second"
grep -q "^$(killed_line_start_pattern MAIL3.DAT)" "$scratch/second" || fail "the second run deleted nothing"

rotate
cmp "$mail/TideWell.Log.1" "$scratch/second" || fail "the second rotation changed the log"
gzip -dc "$mail/TideWell.Log.2.gz" | cmp - "$scratch/first" ||
  fail "the oldest log did not survive its compression whole"

run
one_block "$mail/TideWell.Log"
echo "$example: two rotations around three runs, no line lost"
