#!/bin/sh
# The browser test of landloom-view's interactive page (page_test.mjs) on the
# fixture map.  Skipped (status 77) when chromium, node or the npm packages of
# this folder are missing, unless LANDLOOM_BROWSER_TEST=required (CI), when
# that is a failure.
#   tests/viewer/browser/run.sh LANDLOOM_VIEW OUT_DIR [--update]
# --update stores a new reference picture of the map view (look at OUT_DIR/page-actual.png first).
set -eu
view=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../data
chromium=${CHROMIUM:-/usr/bin/chromium}

missing() {
  echo "browser test: $1" >&2
  if [ "${LANDLOOM_BROWSER_TEST:-}" = required ]; then exit 1; fi
  echo "browser test: skipped" >&2
  exit 77
}
[ -x "$chromium" ] || missing "no chromium at $chromium (apt-get install chromium)"
command -v node >/dev/null 2>&1 || missing "no node (apt-get install nodejs npm)"
[ -f "$here/node_modules/puppeteer-core/package.json" ] || missing "no puppeteer-core (run: cd $here && npm ci)"

mkdir -p "$out/map" "$out/debug"
# The fixture with the run log that wrote it beside it, as landloom leaves
# them, so that the page has its caption; and a debug map by its name.
cp "$data/desert-35.tavu" "$out/map/desert-35.tavu"
cp "$data/desert-35.run.log" "$out/map/landloom.log"
cp "$data/debug-35.tavu" "$out/debug/debug.tavu map"
"$view" "$out/map/desert-35.tavu" -o "$out/desert-35.html"
"$view" "$out/debug/debug.tavu map" -o "$out/debug.html"
# Starts on the east-west seam: a computer on the last tile of row 1, the
# human on the first of row 4.
"$view" "$data/seam-12x10.tavu" -o "$out/seam.html"
CHROMIUM=$chromium node "$here/page_test.mjs" "$out/desert-35.html" "$data/desert-35.expect.json" \
  "$here/desert-35.png" "$out" "$out/debug.html" "$out/seam.html" "$@"
