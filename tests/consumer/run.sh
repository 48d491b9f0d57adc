#!/bin/sh
# Installs the build into a fresh prefix, then builds and runs the C consumer
# against it through find_package(Kestravane) and through pkg-config, and
# once more with Kestravane as a subproject of the consumer's build.
# usage: run.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
"$work/cmake/series_consumer"

# As a subproject: only the library is built (no tests, tools or benchmarks).
cmake -S "$here" -B "$work/subproject" -DKESTRAVANE_SOURCE_DIR="$here/../.." >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/consumer"
"$work/subproject/series_consumer"
[ ! -e "$work/subproject/kestravane/tests" ] || { echo "subproject: tests were configured"; exit 1; }

pc_dir=$(dirname "$(find "$prefix" -name kestravane.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestravane)
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir kestravane)
${CC:-cc} -std=c99 -Wall -Werror "$here/../c_api.c" $flags -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-consumer"
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestravane-series)
${CC:-cc} -std=c99 -Wall -Werror "$here/../c_series_api.c" $flags -o "$work/pkg-config-series-consumer"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-series-consumer"

# The installed tool finds the installed module on its own.
if [ -x "$prefix/bin/kestravane" ]; then
  "$prefix/bin/kestravane" highpass --period 10 --sample > "$work/tool.csv" 2> /dev/null
  [ "$(wc -l < "$work/tool.csv")" -eq 1001 ] || { echo "installed tool: unexpected output"; exit 1; }
  echo "installed tool: ok"
fi

# The installed Python package finds the installed libraries on its own.
if [ -d "$prefix/lib/python3/dist-packages/kestravane" ]; then
  (cd "$work" && env -u KESTRAVANE_LIBRARY_PATH PYTHONPATH="$prefix/lib/python3/dist-packages" \
     /usr/bin/python3 -c '
import kestravane, os, sys
assert kestravane._library.series._name.startswith(sys.argv[1]), kestravane._library.series._name
assert kestravane.high_pass([1.0, 2.0, 4.0, 8.0, 16.0], 3)[4] != 0
print("installed python package: ok")' "$prefix")
fi
