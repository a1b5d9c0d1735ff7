#!/bin/sh
# Installs into a scratch prefix and builds the Debian package, checking that
# both hold the program, its manual page and its documents, that the
# package depends on just what the binary links, and, where
# lintian is installed, that the package passes it without an error or a
# warning.
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/tidewell"
test -f "$scratch/prefix/share/man/man1/tidewell.1.gz"
test -f "$scratch/prefix/share/doc/tidewell/copyright"
test -f "$scratch/prefix/share/doc/tidewell/examples/tidewell.timer"
test -f "$scratch/prefix/share/doc/tidewell/examples/cron.d/tidewell"
test -f "$scratch/prefix/share/doc/tidewell/examples/logrotate"
test -f "$scratch/prefix/share/doc/tidewell/README.md"
test -f "$scratch/prefix/share/bash-completion/completions/tidewell"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
# The one version of the build, in the package's name and in its documents.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package=$(ls "$scratch/package/tidewell_${version}_$(dpkg --print-architecture).deb")
zcat "$scratch/prefix/share/doc/tidewell/changelog.gz" | head -n 1 |
  grep -qF "tidewell ($version) "
zcat "$scratch/prefix/share/man/man1/tidewell.1.gz" | head -n 1 |
  grep -qF "\"tidewell $version\""
contents=$(dpkg-deb -c "$package")
for file in usr/bin/tidewell usr/share/man/man1/tidewell.1.gz \
            usr/share/doc/tidewell/copyright usr/share/doc/tidewell/changelog.gz \
            usr/share/doc/tidewell/examples/cron.d/tidewell \
            usr/share/doc/tidewell/examples/tidewell.service \
            usr/share/doc/tidewell/examples/tidewell.timer \
            usr/share/doc/tidewell/examples/logrotate \
            usr/share/doc/tidewell/README.md \
            usr/share/bash-completion/completions/tidewell; do
  if ! echo "$contents" | grep -q "\./$file\$"; then
    echo "$package: $file is missing"
    exit 1
  fi
done

# The package depends on the packages of the libraries the binary needs,
# and on nothing else: each NEEDED entry's package is in Depends, and each
# package in Depends holds one of them.
depends=$(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
dpkg-deb -x "$package" "$scratch/unpacked"
needed_packages=$(
  for library in $(readelf -d "$scratch/unpacked/usr/bin/tidewell" |
                   sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l { print $NF; exit }')
    dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path"
  done | sed 's/:.*//' | sort -u)
if [ -z "$depends" ] || [ "$depends" != "$needed_packages" ]; then
  printf '%s: Depends names [%s], the binary needs the libraries of [%s]\n' \
    "$package" "$(echo $depends)" "$(echo $needed_packages)"
  exit 1
fi

if command -v lintian >/dev/null 2>&1; then
  # Errors and warnings only; lintian's notes on running as root go too.
  findings=$(lintian --tag-display-limit 0 "$package" 2>&1 |
             grep -E '^(E|W): ' || true)
  if [ -n "$findings" ]; then
    echo "$findings"
    exit 1
  fi
  echo "$package: lintian clean"
else
  echo "$package: lintian is not installed; not checked"
fi
echo "$package: ok"
