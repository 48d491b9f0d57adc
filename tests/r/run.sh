#!/bin/sh
# The R package as a user builds it: the build installed into a fresh
# prefix, pkg-config, the loader and R_LIBS pointed there, the package built
# (R CMD build) and then either
#   tests  installed there (R CMD INSTALL) and its testthat tests run, or
#   check  R CMD check --no-manual --as-cran, which must end with no error
#          and no warning (its notes are printed).
# The tests get the settings table, the corpus and the installed tool
# through the environment.
# usage: run.sh tests|check BUILD_DIR PACKAGE_DIR WORK_DIR SETTINGS_TSV CORPUS
set -eu
mode=$1
build=$2
package=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

# One install of the build at a time: an install writes the pkg-config files
# for its prefix into the build tree before copying them.
flock "$build/.install-lock" cmake --install "$build" --prefix "$prefix" > /dev/null
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name kestravane-series.pc)")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir kestravane-series)
LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
R_LIBS=$prefix/lib/R/site-library
mkdir -p "$R_LIBS"
export LD_LIBRARY_PATH R_LIBS
export KESTRAVANE_SETTINGS_CASES="$5" KESTRAVANE_CORPUS="$6" KESTRAVANE_TESTS_REQUIRE_DATA=1
if [ -x "$prefix/bin/kestravane" ]; then
  export KESTRAVANE_TOOL="$prefix/bin/kestravane"
fi
# No look-ups on the network (CRAN's incoming checks, a clock service).
export _R_CHECK_CRAN_INCOMING_REMOTE_=FALSE _R_CHECK_SYSTEM_CLOCK_=FALSE

cd "$work"
R CMD build --no-manual "$package" > build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls kestravane_*.tar.gz)
case $mode in
  tests)
    R CMD INSTALL --library="$R_LIBS" "$tarball" > install.log 2>&1 || { cat install.log; exit 1; }
    tar -xzf "$tarball" kestravane/tests
    cd kestravane/tests
    Rscript testthat.R
    ;;
  check)
    status=0
    R CMD check --no-manual --as-cran "$tarball" > check.log 2>&1 || status=$?
    log=kestravane.Rcheck/00check.log
    grep -E '(NOTE|WARNING|ERROR)$' "$log" || true
    if [ $status -ne 0 ] || grep -q -E 'WARNING$|ERROR$' "$log"; then
      cat check.log
      for out in kestravane.Rcheck/tests/*.Rout.fail; do [ -f "$out" ] && tail -n 60 "$out"; done
      exit 1
    fi
    tail -n 1 "$log"
    ;;
  *) echo "usage: run.sh tests|check ..." >&2; exit 2 ;;
esac
