#!/usr/bin/env bash
# One generator run for `make run`: reads the top-level landloom.ini (edit it
# there), writes into run/, then names only the files this run wrote: the map
# (or, after a failed generation, the debug map), the run log and a preview.
#   tools/run.sh <build dir> [seed]
set -uo pipefail
build=$(cd "$1" && pwd)
seed=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$top/run"
cd "$top/run" || exit 1

# A file counts as written by this run when its inode, time or size changed.
signature() { stat -c '%i %y %s' -- "$1" 2>/dev/null || echo absent; }
declare -A before
for f in "debug.tavu map" preview.png landloom.log; do before[$f]=$(signature "$f"); done
written() { [ -f "$1" ] && [ "$(signature "$1")" != "${before[$1]:-absent}" ]; }

echo "configuration: $top/landloom.ini (output goes to $top/run/)"
report=$(mktemp) || exit 1
trap 'rm -f "$report"' EXIT
"$build/landloom" -i "$top/landloom.ini" ${seed:+-$seed} | tee "$report"
status=${PIPESTATUS[0]}

map=""
if [ $status -eq 0 ]; then
  # The map's name is the configuration's mapfile key: take it from the report.
  map=$(sed -n 's/^Map "\(.*\)" written successfully$/\1/p' "$report" | tail -n 1)
  [ -n "$map" ] && echo "map:           $(realpath -- "$map")"
elif written "debug.tavu map"; then
  map="debug.tavu map"
  echo "debug map:     $top/run/$map (not playable)"
fi
written landloom.log && echo "run log:       $top/run/landloom.log"
if [ -n "$map" ] && [ -x "$build/landloom-view" ] && [ -f "$map" ]; then
  "$build/landloom-view" "$map" -o preview.png && written preview.png &&
    echo "preview:       $top/run/preview.png"
fi
exit $status
