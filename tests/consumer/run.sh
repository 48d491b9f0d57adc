#!/bin/sh
# Installs the build into a fresh prefix and checks it (against_prefix.sh),
# then builds the C consumer once more with Kestravane as a subproject.
# usage: run.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
"$here/against_prefix.sh" "$prefix" "$work/installed"

# As a subproject: only the library is built (no tests, tools or benchmarks).
cmake -S "$here" -B "$work/subproject" -DKESTRAVANE_SOURCE_DIR="$here/../.." >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/consumer"
"$work/subproject/series_consumer"
[ ! -e "$work/subproject/kestravane/tests" ] || { echo "subproject: tests were configured"; exit 1; }
