#!/bin/sh
# A Samba client that holds a file of the share open while a command runs,
# as a Brix node on another machine holds its mail file: smbclient opens it
# for reading and writing, and keeps it open in the server, until the
# command has ended; then it closes it.
#
#   samba_holder.sh FILE COMMAND
#
# The share is //127.0.0.1/SHARE on the port in SAMBA_PORT, its server's
# configuration SAMBA_CONF (run it with tests/harness/samba_share.sh -x). Prints "holder: held" once the file is open,
# then smbclient's answers after the command. Exit status: 0 the file was
# held while the command ran and closed after it; 1 otherwise. The line
# of smbstatus -L for the file shows how the server holds it.
set -u
file=$1
command=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/samba_holder.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkfifo "$work/in" || exit 1
smbclient -N -p "$SAMBA_PORT" //127.0.0.1/SHARE <"$work/in" >"$work/out" 2>&1 &
client=$!
exec 3>"$work/in"
echo "open $file" >&3
tries=0
# smbclient's answers wait in its buffer until it ends; the server's own
# table of open files tells when the file is open.
until smbstatus -s "$SAMBA_CONF" -L 2>/dev/null | grep -q " $file "; do
  if ! kill -0 "$client" 2>/dev/null || [ $tries -ge 400 ]; then
    echo "holder: cannot open $file: $(cat "$work/out")"
    exec 3>&-
    wait "$client"
    exit 1
  fi
  sleep 0.05
  tries=$((tries + 1))
done
echo "holder: held"
sh -c "$command"
smbstatus -s "$SAMBA_CONF" -L 2>/dev/null | grep " $file "
# The first file a connection opens is its fnum 1.
echo "close 1" >&3
echo "quit" >&3
exec 3>&-
wait "$client"
cat "$work/out"
if grep -q 'NT_STATUS_' "$work/out"; then exit 1; fi
echo "holder: closed"
