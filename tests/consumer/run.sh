#!/bin/sh
# Installs the build into a fresh prefix and checks it (against_prefix.sh),
# with the Python package imported from the directory the install names;
# follows docs/install.md's advice for a prefix of one's own, as written;
# then builds the C consumer once more with Kestravane as a subproject.
# usage: run.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
python_dir=$(sed -n 's/^-- Python package: //p' "$work/install.log")
if grep -q '^KESTRAVANE_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  [ -n "$python_dir" ] || { echo "the install does not say where the Python package is"; exit 1; }
fi
"$here/against_prefix.sh" "$prefix" "$work/installed" ${python_dir:+"$python_dir"}

# For the interpreter's own prefix for packages (/usr/local on Debian) the
# package goes where the interpreter already looks: no PYTHONPATH needed.
/usr/bin/python3 - "$here/../../python/install_directory.py" <<'EOF'
import runpy, sys, sysconfig
install_directory = runpy.run_path(sys.argv[1])["install_directory"]
own = sysconfig.get_path("data")
assert install_directory(own) in sys.path, (own, install_directory(own), sys.path)
EOF

"$here/install_advice.sh" "$build" "$work/advice"

# As a subproject: only the library is built (no tests, tools or benchmarks).
cmake -S "$here" -B "$work/subproject" -DKESTRAVANE_SOURCE_DIR="$here/../.." >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/consumer"
"$work/subproject/series_consumer"
[ ! -e "$work/subproject/kestravane/tests" ] || { echo "subproject: tests were configured"; exit 1; }
