#!/bin/sh
# Sets DOS attributes on files of a Linux folder the way a Windows program
# under Wine does, with Wine's own `attrib`, for tests that need the values
# Wine writes (hidden and system into user.DOSATTRIB, read-only into the
# mode).
#
#   tests/harness/wine_attrib.sh FOLDER FILE FLAG...
#
# FLAG is +r, -r, +h, -h, +s, -s, +a or -a. Each flag gets a call of its own:
# Wine 8's attrib applies only the last of several flags given at once
# (`attrib +r +h +s` sets system alone). WINEPREFIX is used as given, else a
# throwaway prefix is made (its first start takes some seconds).
#
# Exit status: 0 every flag was set; 1 attrib failed; 2 usage; 77 Wine is
# not installed or does not start, with the reason on standard error, so
# that a test can skip with it.
set -u

[ $# -ge 3 ] || { echo "usage: $0 FOLDER FILE FLAG..." >&2; exit 2; }
folder=$1
file=$2
shift 2
[ -d "$folder" ] || { echo "wine_attrib: $folder is not a folder" >&2; exit 2; }
for flag in "$@"; do
  case $flag in [+-][rhsaRHSA]) ;; *) echo "wine_attrib: bad flag $flag" >&2; exit 2 ;; esac
done

wine=$(command -v wine || command -v wine64) ||
  { echo "wine_attrib: Wine is not installed (package wine)" >&2; exit 77; }
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine_attrib.XXXXXX") || exit 77
  export WINEPREFIX="$prefix"
  trap '"$wine"server -k 2>/dev/null; rm -rf "$prefix"' EXIT
fi

cd "$folder" || exit 2
if ! "$wine" cmd /c exit 0 >/dev/null 2>&1 </dev/null; then
  echo "wine_attrib: Wine does not start (with WINEPREFIX=$WINEPREFIX)" >&2
  exit 77
fi
for flag in "$@"; do
  # attrib reports a missing file on standard output and exits 0.
  output=$("$wine" cmd /c attrib "$flag" "$file" 2>&1 </dev/null)
  status=$?
  if [ $status -ne 0 ] || [ -n "$output" ]; then
    [ -z "$output" ] || printf '%s\n' "$output" >&2
    echo "wine_attrib: attrib $flag $file failed" >&2
    exit 1
  fi
done
