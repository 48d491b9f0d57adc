#!/bin/sh
# The Debian packages of a build: lintian accepts each without errors; unpacked
# into a fresh root, the consumer project builds against it with find_package
# and with pkg-config, the tool runs the sample, and the Python package
# imports and finds the packaged libraries.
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
root=$work/root/usr

cmake -S "$here/../consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$root" > /dev/null
cmake --build "$work/cmake" > /dev/null
"$work/cmake/consumer"
"$work/cmake/series_consumer"

pc_dir=$(dirname "$(find "$root" -name kestravane.pc)")
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir kestravane)
${CC:-cc} -std=c99 -Wall -Werror "$here/../c_series_api.c" \
  $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestravane-series kestravane) -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-consumer"

"$root/bin/kestravane" oscillator --short-period 10 --ratio 4 --sample > "$work/sample.csv" 2> /dev/null
[ "$(wc -l < "$work/sample.csv")" -eq 1001 ] || { echo "packaged tool: unexpected output"; exit 1; }

PYTHONPATH=$root/lib/python3/dist-packages /usr/bin/python3 -c '
import kestravane, sys
assert kestravane._library.module._name.startswith(sys.argv[1]), kestravane._library.module._name
print("packaged python: ok", kestravane.high_pass([1.0, 2.0, 4.0, 8.0, 16.0], 3)[4])' "$root"
echo "debian packages: ok"
