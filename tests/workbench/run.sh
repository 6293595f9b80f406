#!/bin/sh
# The workbench's tests.
#   tests/workbench/run.sh model
#       the configuration model and the page address (node --test)
#   tests/workbench/run.sh page PAGE.html LANDLOOM LANDLOOM_PICK OUT_DIR [--update]
#       the page in the system's chromium (browser_test.mjs); --update stores a
#       new reference picture of the map view (look at OUT_DIR/workbench-actual.png first)
# Skipped (status 77) when what a test needs is missing, unless
# LANDLOOM_WORKBENCH_TEST=required (CI), when that is a failure.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
part=$1
shift

missing() {
  echo "workbench test: $1" >&2
  if [ "${LANDLOOM_WORKBENCH_TEST:-}" = required ]; then exit 1; fi
  echo "workbench test: skipped" >&2
  exit 77
}
command -v node >/dev/null 2>&1 || missing "no node (apt-get install nodejs npm)"
case $part in
  model)
    exec node --test "$here/model_test.mjs" ;;
  page)
    page=$1 landloom=$2 pick=$3 out=$4
    shift 4
    chromium=${CHROMIUM:-/usr/bin/chromium}
    [ -f "$page" ] || missing "no page at $page (make workbench)"
    [ -x "$chromium" ] || missing "no chromium at $chromium (apt-get install chromium)"
    [ -f "$here/../viewer/browser/node_modules/puppeteer-core/package.json" ] ||
      missing "no puppeteer-core (run: cd $here/../viewer/browser && npm ci)"
    mkdir -p "$out"
    CHROMIUM=$chromium exec node "$here/browser_test.mjs" "$page" "$landloom" "$pick" "$out" \
      "$here/workbench.png" "$@" ;;
  *)
    echo "usage: tests/workbench/run.sh model | page PAGE LANDLOOM LANDLOOM_PICK OUT_DIR [--update]" >&2
    exit 2 ;;
esac
