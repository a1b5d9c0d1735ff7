#!/bin/sh
# A Wine prefix for the tests that run Windows programs under Wine.
#
#   tests/harness/wine_prefix.sh make PREFIX   the prefix made whole
#   tests/harness/wine_prefix.sh up PREFIX     made whole, and a server for
#                                              it that stays up until down
#   tests/harness/wine_prefix.sh down PREFIX   that server stopped
#
# A Wine server keeps the registry in memory and saves it only now and then.
# A prefix made under a server that stays up, and that then ended before its
# first save, would leave the next server its files without a registry:
# there cmd finds no program at all ("Can't recognize 'attrib'"). So the
# prefix is made by a server that ends, and so saves, before anything else
# starts. A lasting server spares later calls Wine's start-up, and the
# failures of a call that meets a server going down under load.
#
# Exit status: 0 done; 2 usage; 77 Wine is not installed, with the reason on
# standard error, so that a test can skip with it.
set -u

[ $# -eq 2 ] || { echo "usage: $0 make|up|down PREFIX" >&2; exit 2; }
action=$1
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine=$(command -v wine || command -v wine64) ||
  { echo "wine_prefix: Wine is not installed (package wine)" >&2; exit 77; }

case $action in
  make | up)
    mkdir -p "$WINEPREFIX" && chmod 700 "$WINEPREFIX" || exit 2
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null && wineserver -w
    # Its output away from any pipe of the caller's, which it would hold.
    [ "$action" = make ] || wineserver -p >/dev/null 2>&1 </dev/null
    ;;
  down)
    wineserver -k >/dev/null 2>&1 </dev/null
    ;;
  *)
    echo "usage: $0 make|up|down PREFIX" >&2
    exit 2
    ;;
esac
exit 0
