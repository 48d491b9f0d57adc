#!/bin/sh
# Installs the R package of a build (R CMD INSTALL) into an R library
# directory, built against the build's own libraries and headers as their
# pkg-config files give them after an install: the runtime and dev
# components are installed first into a staging prefix of the build's.
# The shared object is linked with -z now and stripped as dh_strip strips,
# as Debian's packages' objects are. Into a staging directory (DESTDIR, as a
# package is made) the package's LICENSE file is left out, as Debian's R
# packages leave it out: the package's copyright file holds the licence.
# usage: install-r-package.sh BUILD_DIR PACKAGE_DIR LIBRARY_DIR
set -eu
build=$1
package=$2
library=$3
stage=$build/packaging/r-stage
rm -rf "$stage"
for component in runtime dev; do
  env -u DESTDIR flock "$build/.install-lock" cmake --install "$build" --prefix "$stage" --component $component > /dev/null
done
PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name kestravane-series.pc)")
export PKG_CONFIG_PATH
LD_LIBRARY_PATH=$(pkg-config --variable=libdir kestravane-series)
export LD_LIBRARY_PATH
R_MAKEVARS_USER=$build/packaging/r-Makevars
export R_MAKEVARS_USER
echo 'LDFLAGS += -Wl,-z,now' > "$R_MAKEVARS_USER"
mkdir -p "$library"
R CMD INSTALL --no-staged-install --library="$library" "$package" > "$build/packaging/r-install.log" 2>&1 ||
  { cat "$build/packaging/r-install.log"; exit 1; }
${STRIP:-strip} --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$library/kestravane/libs/kestravane.so"
if [ -n "${DESTDIR:-}" ]; then
  rm -f "$library/kestravane/LICENSE"
fi
