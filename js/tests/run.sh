#!/bin/sh
# The package's tests, as a user gets the package: the tarball installed
# (offline: it has no dependencies) into a new project in WORK_DIR, and the
# tests run from there against the native build's corpus.
#   node:      Node's test runner over js/tests/*.test.mjs
#   chromium:  the corpus in headless Chromium, the package served from
#              127.0.0.1 (puppeteer-core installed from web/'s lock file)
# usage: run.sh node|chromium TARBALL NATIVE_DIR WORK_DIR
set -eu
mode=$1 tarball=$2 native=$3 work=$4
tests=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$tests/../.." && pwd)
npm=$(command -v npm || true)
[ -n "$npm" ] || { [ -f /usr/lib/node_modules/npm/bin/npm-cli.js ] && npm="node /usr/lib/node_modules/npm/bin/npm-cli.js"; }
[ -n "$npm" ] || { echo "no npm: install Node.js with npm" >&2; exit 1; }
[ -x "$native/corpus" ] || { echo "no native corpus tool in $native: cmake --preset release && cmake --build --preset release" >&2; exit 1; }

rm -rf "$work/project"
mkdir -p "$work/project"
"$native/corpus" write "$work/corpus.bin" > /dev/null
cd "$work/project"
printf '{ "name": "consumer", "private": true, "type": "module" }\n' > package.json
$npm install --offline --no-audit --no-fund --no-package-lock "$tarball" > /dev/null
cp "$tests"/*.mjs "$tests"/consumer.ts "$tests"/tsconfig.json "$tests"/browser.html .

export KESTRAVANE_CORPUS="$work/corpus.bin" KESTRAVANE_CORPUS_TOOL="$native/corpus"
export KESTRAVANE_SETTINGS="$source/tests/data/settings_cases.tsv"
case $mode in
  node)
    exec node --test ./*.test.mjs
    ;;
  chromium)
    [ -x /usr/bin/chromium ] || [ -n "${CHROMIUM:-}" ] || { echo "no chromium: install Debian's chromium" >&2; exit 1; }
    mkdir -p "$work/driver"
    cp "$source/web/package.json" "$source/web/package-lock.json" "$work/driver/"
    if [ ! -d "$work/driver/node_modules/puppeteer-core" ]; then
      (cd "$work/driver" && $npm ci --no-audit --no-fund > /dev/null)
    fi
    cp "$tests/browser_driver.mjs" "$work/driver/"
    exec node "$work/driver/browser_driver.mjs" "$work/project"
    ;;
  *)
    echo "usage: run.sh node|chromium TARBALL NATIVE_DIR WORK_DIR" >&2
    exit 2
    ;;
esac
