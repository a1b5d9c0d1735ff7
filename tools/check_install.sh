#!/bin/sh
# Installs into a scratch prefix and builds the Debian package, checking that
# both hold the program, its manual page and its documents, and, where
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
test -f "$scratch/prefix/share/doc/tidewell/examples/logrotate"
test -f "$scratch/prefix/share/doc/tidewell/README.md"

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
            usr/share/doc/tidewell/examples/tidewell.cron \
            usr/share/doc/tidewell/examples/tidewell.service \
            usr/share/doc/tidewell/examples/tidewell.timer \
            usr/share/doc/tidewell/examples/logrotate \
            usr/share/doc/tidewell/README.md; do
  if ! echo "$contents" | grep -q "\./$file\$"; then
    echo "$package: $file is missing"
    exit 1
  fi
done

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
