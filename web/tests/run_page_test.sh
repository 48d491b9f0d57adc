#!/bin/sh
# Installs the test's npm packages from the lock file (once), then runs the
# page test in Debian's Chromium.
# usage: run_page_test.sh PAGE_DIR NATIVE_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
npm=$(command -v npm || true)
[ -n "$npm" ] || { [ -f /usr/lib/node_modules/npm/bin/npm-cli.js ] && npm="node /usr/lib/node_modules/npm/bin/npm-cli.js"; }
[ -n "$npm" ] || { echo "no npm: install Node.js with npm" >&2; exit 1; }
[ -x /usr/bin/chromium ] || [ -n "${CHROMIUM:-}" ] || { echo "no chromium: install Debian's chromium" >&2; exit 1; }
[ -x "$2/kestravane" ] || { echo "no native tool in $2: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && $npm ci --no-audit --no-fund > /dev/null)
fi
# The fixtures: the tool's prices.csv and the page's newest-first file.
fixtures="$3/fixtures"
mkdir -p "$fixtures"
cp "$here/../tests/data/tool/prices.csv" "$here/tests/data/newest_first.csv" "$fixtures/"
exec node "$here/tests/page_test.mjs" "$1" "$2/kestravane" "$fixtures" "$here/../tests/data/settings_cases.tsv" "$3"
