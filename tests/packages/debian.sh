#!/bin/sh
# The Debian packages of a build: lintian accepts each without errors, each
# has its copyright file, and unpacked into a fresh root they pass the checks
# of an installed tree (consumer/against_prefix.sh).
# usage: debian.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/root"
cmake --build "$build" --target package > "$work/package.log"
for deb in "$build"/packages/*.deb; do
  lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
  if grep -q '^E:' "$work/lintian.txt"; then cat "$work/lintian.txt"; exit 1; fi
  dpkg-deb -x "$deb" "$work/root"
done
for package in libkestravane1 libkestravane-dev kestravane-tools python3-kestravane; do
  ls "$build"/packages/${package}_*.deb > /dev/null
  [ -f "$work/root/usr/share/doc/$package/copyright" ] || { echo "$package: no copyright file"; exit 1; }
done
"$here/../consumer/against_prefix.sh" "$work/root/usr" "$work/consumer"
echo "debian packages: ok"
