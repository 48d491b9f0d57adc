#!/bin/sh
# Follows docs/install.md's commands for a prefix of one's own as a reader
# would paste them: the shell block after the line that names this script,
# run as it stands, with HOME a fresh directory, `build/release` the build
# under test and `app.c` the C API's client. Every command must succeed.
# usage: install_advice.sh BUILD_DIR WORK_DIR
set -eu
build=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
page=$here/../../docs/install.md
rm -rf "$work"
mkdir -p "$work/home" "$work/build"
ln -s "$build" "$work/build/release"
cp "$here/../c_api.c" "$work/app.c"
awk '/install_advice.sh/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$page" > "$work/advice.sh"
[ -s "$work/advice.sh" ] || { echo "no block for install_advice.sh in $page"; exit 1; }
(cd "$work" && env -u KESTRAVANE_LIBRARY_PATH -u PYTHONPATH -u LD_LIBRARY_PATH HOME="$work/home" \
   sh -eu advice.sh) > "$work/advice.log" 2>&1 || { cat "$work/advice.log"; echo "docs/install.md: the advice fails"; exit 1; }
echo "install advice: ok"
