#!/bin/sh
# The manual page must format without a single warning.
set -eu
page=$1
if command -v mandoc >/dev/null 2>&1; then
  mandoc -T lint -W warning "$page"
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
