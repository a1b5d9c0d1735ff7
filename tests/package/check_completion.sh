#!/bin/sh
# The bash completion, driven as bash drives it: the file sourced, the words
# of a command line in COMP_WORDS and COMP_CWORD, and what _tidewell leaves
# in COMPREPLY compared with what it should offer. Every option that
# tidewell --help lists (the program, $2) is offered, so that a new option
# is never left out of the completion. Skipped (77) without bash.
set -eu
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
help=$("$2" --help)
# The options of the help's lines that begin with one, sorted as the cases
# below sort what is offered: the long ones, and the short ones after them.
long=$(printf '%s\n' "$help" | sed -n 's/^  *\(-[A-Za-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p' |
  LC_ALL=C sort | tr '\n' ' ' | sed 's/ *$//')
short=$(printf '%s\n' "$help" | sed -n 's/^  \(-[A-Za-z]\),.*/\1/p' | LC_ALL=C sort |
  tr '\n' ' ' | sed 's/ *$//')
[ -n "$long" ] && [ -n "$short" ] || { echo "no options read from $2 --help"; exit 1; }
if ! command -v bash >/dev/null 2>&1; then
  echo "bash is not installed; the completion is not checked"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/mail" "$scratch/mailold" "$scratch/other"
: >"$scratch/mailfile"

# Each case: the words of the line (the last one being completed, "" for a
# new word), then "=>", then what is offered, sorted, on one line.
cd "$scratch"
bash --norc --noprofile -c '
  . "$1" || exit 1
  [ "$(complete -p tidewell)" = "complete -F _tidewell tidewell" ] || exit 1
  failed=0
  check() {
    words=() expected=""
    while [ "$1" != "=>" ]; do words+=("$1"); shift; done
    shift
    expected="$*"
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _tidewell
    got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ *$//")
    if [ "$got" != "$expected" ]; then
      echo "FAIL: ${words[*]}: offered \"$got\", expected \"$expected\""
      failed=1
    fi
  }
  check tidewell --d "=>" --directory --dry-run
  check tidewell --h "=>" --help --history
  check tidewell --k "=>" --keep-going
  check tidewell --ch "=>" --check
  check tidewell --ver "=>" --verbose --version
  check tidewell -- "=>" $2
  check tidewell - "=>" $2 $3
  check tidewell -C "" "=>" mail mailold other
  check tidewell -C ma "=>" mail mailold
  check tidewell -n -C mai "=>" mail mailold
  check tidewell --directory "" "=>" mail mailold other
  check tidewell --directory = m "=>" mail mailold
  check tidewell --directory = "=>" mail mailold other
  check tidewell --dir o "=>" other
  check tidewell -Cm "=>" -Cmail -Cmailold
  check tidewell "" "=>"
  check tidewell 1 "=>"
  check tidewell -n "" "=>"
  check tidewell -C mail 1 "=>"
  check tidewell --max-delete "" "=>"
  check tidewell -- -C "" "=>"
  check tidewell -7 "=>"
  exit $failed
' check "$completion" "$long" "$short"
echo "bash completion: every case offered what it should"
