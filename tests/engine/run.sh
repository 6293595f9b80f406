#!/bin/sh
# The engine's tests (landloom-engine.js, built by make wasm): every golden
# case in node against the stored results and the native program, the
# answers of score, pageData, rank, hint and check against the native
# programs, and a sample in Chromium.  Skipped (status 77) when the engine is
# not built or older than the sources, emcc or node is missing, or (for
# Chromium) chromium or the npm packages of tests/viewer/browser are missing,
# unless LANDLOOM_ENGINE_TEST=required (CI), when that is a failure.
# "lint" checks the syntax of the engine's and its tests' scripts.
#   tests/engine/run.sh lint|golden|programs|browser ENGINE.js BUILD_DIR
set -eu
what=$1
engine=$2
build=$3
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}

missing() {
  echo "engine test: $1" >&2
  if [ "${LANDLOOM_ENGINE_TEST:-}" = required ]; then exit 1; fi
  echo "engine test: skipped" >&2
  exit 77
}
command -v node >/dev/null 2>&1 || missing "no node (apt-get install nodejs)"
if [ "$what" = lint ]; then
  for f in "$src"/src/engine/*.mjs "$here"/*.mjs "$src"/bench/wasm/*.mjs; do node --check "$f" || exit 1; done
  [ ! -f "$engine" ] || node --check "$engine" || exit 1
  echo "engine scripts: syntax sound"
  exit 0
fi
if [ ! -f "$engine" ]; then
  command -v emcc >/dev/null 2>&1 || missing "no emcc to build $engine (apt-get install emscripten, then make wasm)"
  missing "$engine is not built (make wasm)"
fi
# An engine older than the sources would test yesterday's code (the
# workbench's page is built on the engine, not into it; the generation
# server and the picker's and viewer's programs are not in it).
newer=$(find "$src/src" "$src/cmake" "$src/landloom.ini" \
          \( -path "$src/src/workbench" -o -path "$src/src/server" -o -name '*_main.cpp' \) -prune \
          -o -type f -newer "$engine" -print 2>/dev/null | head -n 1)
[ -z "$newer" ] || missing "$engine is older than $newer (make wasm)"
case $what in
  # In a zone away from UTC, so that a run reading the wrong zone shows.
  golden) TZ=Asia/Kolkata exec node "$here/golden.mjs" "$engine" "$src" "$build/landloom" ;;
  programs) exec node "$here/programs.mjs" "$engine" "$src" "$build" ;;
  browser)
    [ -x "$chromium" ] || missing "no chromium at $chromium (apt-get install chromium)"
    [ -f "$src/tests/viewer/browser/node_modules/puppeteer-core/package.json" ] ||
      missing "no puppeteer-core (run: cd $src/tests/viewer/browser && npm ci)"
    CHROMIUM=$chromium exec node "$here/browser.mjs" "$engine" "$src" ;;
esac
echo "usage: $0 lint|golden|programs|browser ENGINE.js BUILD_DIR" >&2
exit 2
