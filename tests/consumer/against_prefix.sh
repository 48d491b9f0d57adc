#!/bin/sh
# What an installed tree must let a user do, wherever it was installed: build
# and run the C consumer through find_package(Kestravane) and through
# pkg-config, run the installed tool on the sample, and import the installed
# Python package, which must load the installed libraries.
# usage: against_prefix.sh PREFIX WORK_DIR [PYTHON_DIR]
#   PYTHON_DIR  where the Python package was installed (the directory that
#               holds kestravane/), put on PYTHONPATH and nothing else
# An unpacked Debian root stands for /usr: PKG_CONFIG_SYSROOT_DIR names the
# root, and LOADER_PATH the libraries' directory that the system loader
# searches once the packages are installed.
set -eu
prefix=$1
work=$2
python_dir=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
"$work/cmake/series_consumer"

pc_dir=$(dirname "$(find "$prefix" -name kestravane.pc)")
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir kestravane)
for client in c_api:kestravane c_series_api:kestravane-series; do
  source=${client%%:*}
  package=${client#*:}
  ${CC:-cc} -std=c99 -Wall -Werror "$here/../$source.c" $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs "$package") \
    -o "$work/pkg-config-$source"
  LD_LIBRARY_PATH=$libdir "$work/pkg-config-$source"
done

# The installed tool finds the installed module on its own.
if [ -x "$prefix/bin/kestravane" ]; then
  "$prefix/bin/kestravane" oscillator --short-period 10 --ratio 4 --sample > "$work/tool.csv" 2> /dev/null
  [ "$(wc -l < "$work/tool.csv")" -eq 1001 ] || { echo "installed tool: unexpected output"; exit 1; }
  echo "installed tool: ok"
fi

if [ -n "$python_dir" ]; then
  [ -f "$python_dir/kestravane/__init__.py" ] || { echo "no Python package in $python_dir"; exit 1; }
  (cd "$work" && env -u KESTRAVANE_LIBRARY_PATH LD_LIBRARY_PATH="${LOADER_PATH:-}" PYTHONPATH="$python_dir" \
     /usr/bin/python3 -c '
import kestravane, sys
# The libraries loaded are the installed ones, wherever the package found them.
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libKestravane" in line]
assert loaded and all(path.startswith(sys.argv[1]) for path in loaded), loaded
assert kestravane.high_pass([1.0, 2.0, 4.0, 8.0, 16.0], 3)[4] != 0
print("installed python package: ok")' "$(cd "$prefix" && pwd -P)")
fi
