#!/bin/sh
# Installs the build into a fresh prefix, then builds and runs the C consumer
# against it twice: through find_package(Kestravane) and through pkg-config.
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

pc_dir=$(dirname "$(find "$prefix" -name kestravane.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestravane)
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir kestravane)
${CC:-cc} -std=c99 -Wall -Werror "$here/../c_api.c" $flags -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-consumer"

# The installed tool finds the installed module on its own.
if [ -x "$prefix/bin/kestravane" ]; then
  "$prefix/bin/kestravane" highpass --period 10 --sample > "$work/tool.csv" 2> /dev/null
  [ "$(wc -l < "$work/tool.csv")" -eq 1001 ] || { echo "installed tool: unexpected output"; exit 1; }
  echo "installed tool: ok"
fi
