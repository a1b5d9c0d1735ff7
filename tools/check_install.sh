#!/bin/sh
# Installs into a scratch prefix and builds the Debian package, checking that
# both hold the program and its manual page.
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/tidewell"
test -f "$scratch/prefix/share/man/man1/tidewell.1"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/*.deb)
contents=$(dpkg-deb -c "$package")
echo "$contents" | grep -q '\./usr/bin/tidewell$'
echo "$contents" | grep -q '\./usr/share/man/man1/tidewell\.1$'
echo "$package: ok"
