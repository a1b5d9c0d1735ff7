#!/bin/sh
# Serves one folder as a guest share from a throwaway Samba server on the
# loopback address, runs smbclient commands on it as a DOS or Windows client
# would, and stops the server again: for tests that need what a real Samba
# writes into a folder (user.DOSATTRIB above all).
#
#   tests/harness/samba_share.sh [-p PORT] [-o 'OPTION = VALUE']... [-x 'SHELL LINE'] FOLDER COMMAND...
#
# Each COMMAND is one smbclient command line (`setmode MAIL1.DAT +r`, `ls`),
# run in its own connection, in order; smbclient's output goes to standard
# output. The share is called SHARE, smbd listens on 127.0.0.1:PORT (4445
# unless told), and each -o adds a line to the share's section (for example
# -o 'map readonly = yes'); everything else is Samba's default. With -x, the
# shell line runs after the commands, while the server is still up, with
# SAMBA_PORT set to its port and SAMBA_CONF to its smb.conf (for smbstatus): a client of its own (python3-samba) that must
# hold a connection while something else happens; its failure is a failure. The client is
# a guest whose actions run as the folder's owner, so that the folder and its
# files need no mode of their own.
#
# Exit status: 0 every command ran; 1 a command failed (smbclient reports
# NT_STATUS_... but exits 0, so its output is read); 2 usage; 77 smbd could
# not be started or did not answer, with the reason on standard error, so
# that a test can skip with it (77 is CTest's and Automake's usual skip
# status).
set -u

port=4445
share_options=
shell_line=
usage() {
  echo "usage: $0 [-p PORT] [-o 'OPTION = VALUE']... [-x 'SHELL LINE'] FOLDER COMMAND..." >&2
  exit 2
}
while getopts p:o:x: flag; do
  case $flag in
    p) port=$OPTARG ;;
    o) share_options="$share_options  $OPTARG
" ;;
    x) shell_line=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
folder=$1
shift
case $port in '' | *[!0-9]*) usage ;; esac

cannot_start() {
  echo "samba_share: smbd cannot serve $folder: $*" >&2
  exit 77
}

[ -d "$folder" ] || { echo "samba_share: $folder is not a folder" >&2; exit 2; }
folder=$(cd "$folder" && pwd -P)
smbd=$(command -v smbd || { [ -x /usr/sbin/smbd ] && echo /usr/sbin/smbd; })
[ -n "$smbd" ] || cannot_start "smbd is not installed (package samba)"
command -v smbclient >/dev/null || cannot_start "smbclient is not installed (package smbclient)"
command -v setsid >/dev/null || cannot_start "setsid is not installed (package util-linux)"
command -v flock >/dev/null || cannot_start "flock is not installed (package util-linux)"

work=$(mktemp -d "${TMPDIR:-/tmp}/samba_share.XXXXXX") || cannot_start "no scratch directory"
smbd_pid=
stop_smbd() {
  if [ -n "$smbd_pid" ]; then
    # smbd leads a session of its own (setsid below) with its helpers
    # (notifyd, cleanupd, one process per client), which would outlive it
    # by seconds. Once smbd itself has ended, what it wrote is on the disk
    # and the rest of the group is killed and waited for, so that the port
    # and the folder are free when this script ends.
    kill -TERM "$smbd_pid" 2>/dev/null
    tries=0
    while kill -0 "$smbd_pid" 2>/dev/null && [ $tries -lt 50 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    kill -KILL "-$smbd_pid" 2>/dev/null
    wait "$smbd_pid" 2>/dev/null
    # The helpers' parent is gone, so they stay zombies (sockets and files
    # already let go) until something reaps them: only the living count.
    tries=0
    while ps -o stat= -s "$smbd_pid" 2>/dev/null | grep -qv '^Z' &&
      [ $tries -lt 50 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    smbd_pid=
  fi
  rm -rf "$work"
}
trap stop_smbd EXIT
trap 'exit 1' HUP INT TERM

mkdir -p "$work/pid" "$work/lock" "$work/state" "$work/cache" "$work/private" \
  "$work/ncalrpc" "$work/log" || cannot_start "cannot make $work"
owner=$(stat -c %U "$folder")
cat >"$work/smb.conf" <<EOF
[global]
  smb ports = $port
  interfaces = lo
  bind interfaces only = yes
  pid directory = $work/pid
  lock directory = $work/lock
  state directory = $work/state
  cache directory = $work/cache
  private dir = $work/private
  ncalrpc dir = $work/ncalrpc
  log file = $work/log/log.%m
  map to guest = Bad User
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[SHARE]
  path = $folder
  guest ok = yes
  read only = no
  force user = $owner
$share_options
EOF

# Two of these scripts started at once would both find the port free: the
# first to take the port's lock has it, and the other is told as if the port
# were taken. The lock goes with this script's descriptor and smbd's, so it
# lasts until the server is gone.
exec 9>"${TMPDIR:-/tmp}/samba_share.$port.lock" ||
  cannot_start "no lock file for port $port"
flock -n 9 || cannot_start "something already listens on 127.0.0.1:$port; choose another with -p"
# A server already on the port would take the commands meant for this one
# (smbd listens with SO_REUSEPORT: two of them on one port share its
# connections at random), so the port must be free.
if ! smbclient -N -p "$port" -L 127.0.0.1 2>&1 | grep -q NT_STATUS_CONNECTION_REFUSED; then
  cannot_start "something already listens on 127.0.0.1:$port; choose another with -p"
fi

# In a session of its own: smbd, stopped, signals its whole process group,
# and with --no-process-group that would be the caller's.
setsid "$smbd" -F --no-process-group -s "$work/smb.conf" --debug-stdout -d1 \
  >"$work/smbd.out" 2>&1 </dev/null &
smbd_pid=$!

client() {
  smbclient -N -p "$port" //127.0.0.1/SHARE -c "$1" 2>&1
}

answered=
tries=0
while [ $tries -lt 100 ]; do
  if ! kill -0 "$smbd_pid" 2>/dev/null; then
    wait "$smbd_pid" 2>/dev/null
    status=$?
    smbd_pid=
    reason=$(grep -v -e '^ *$' -e 'started\.$' -e '^Copyright' -e 'Profiling' \
      "$work/smbd.out" | tail -n 3 | tr '\n' ' ')
    cannot_start "smbd exited with status $status: ${reason:-no message}"
  fi
  if client ls >"$work/probe" 2>&1; then
    answered=yes
    break
  fi
  sleep 0.1
  tries=$((tries + 1))
done
[ -n "$answered" ] ||
  cannot_start "no answer on 127.0.0.1:$port within 10 s: $(tail -n 1 "$work/probe")"

failed=0
for command in "$@"; do
  output=$(client "$command")
  status=$?
  [ -z "$output" ] || printf '%s\n' "$output"
  if [ $status -ne 0 ] || printf '%s\n' "$output" | grep -q 'NT_STATUS_'; then
    echo "samba_share: failed: $command" >&2
    failed=1
  fi
done
if [ -n "$shell_line" ]; then
  SAMBA_PORT=$port SAMBA_CONF=$work/smb.conf sh -c "$shell_line" || {
    echo "samba_share: failed: $shell_line" >&2
    failed=1
  }
fi
exit $failed
