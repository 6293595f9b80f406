#!/usr/bin/env bash
# One generator run for `make run`: reads the top-level landloom.ini (edit it
# there) or a preset, writes into run/, then names the files this run wrote:
# the map (or, after a failed generation, the debug map), the run log and a
# preview, and the seed with the command that makes the same map again.  A
# run without a map says why (the reason from its run log) and what to
# change (the hint landloom-pick gives for it).  With a preset and no seed,
# landloom-pick first finds the fairest of seeds 1-200.
#   tools/run.sh <build dir> [seed] [preset]
# RUN_DIR and RUN_INI name another output directory and configuration (for
# the tests).
set -uo pipefail
build=$(cd "$1" && pwd)
seed=${2:-}
preset=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "$preset" ]; then
  ini=$top/presets/${preset%.ini}.ini
  if [ ! -f "$ini" ]; then
    echo "make run: no preset \"$preset\"; the presets:" >&2
    ls "$top/presets" | sed -n "s/\\.ini$//p" | tr "\\n" " " | fold -s -w 100 >&2; echo >&2
    exit 2
  fi
  again="make run PRESET=${preset%.ini}"
else
  ini=${RUN_INI:-$top/landloom.ini}
  again="make run"
fi
out=${RUN_DIR:-$top/run}
mkdir -p "$out"
cd "$out" || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/landloom-run-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

echo "configuration: $ini (output goes to $out/)"
if [ -n "$preset" ] && [ -z "$seed" ]; then
  # The picker runs in a scratch directory: run/ gets only the one run below.
  (cd "$scratch" && "$build/landloom-pick" -i "$ini" > pick.txt 2> pick.err)
  seed=$(sed -n 's/^best map (seed \([0-9]*\)).*/\1/p' "$scratch/pick.txt")
  if [ -z "$seed" ]; then
    cat "$scratch/pick.err" "$scratch/pick.txt" >&2
    exit 19
  fi
  echo "landloom-pick: seed $seed is the fairest of seeds 1-200"
  grep -E '^(your start on|even start:|warning:)' "$scratch/pick.txt"
fi

# What this run writes replaces what an earlier run left: no preview or debug
# map of an earlier map stays beside this one, and the run log (-a) holds
# this run only.
rm -f preview.png "debug.tavu map" landloom.log
"$build/landloom" -a -i "$ini" ${seed:+-$seed} | tee "$scratch/report"
status=${PIPESTATUS[0]}

used=$(sed -n 's/^Seed value 0x[0-9a-fA-F]*=\([0-9]*\)$/\1/p' landloom.log 2>/dev/null | tail -n 1)
map=""
if [ $status -eq 0 ]; then
  # The map's name is the configuration's mapfile key: take it from the report.
  map=$(sed -n 's/^Map "\(.*\)" written successfully$/\1/p' "$scratch/report" | tail -n 1)
  [ -n "$map" ] && echo "map:           $(realpath -- "$map")"
else
  if [ -x "$build/landloom-hint" ] && [ -f landloom.log ]; then
    echo
    "$build/landloom-hint" "$ini" landloom.log "$scratch/report" |
      sed 's/^reason: /no map:        /; s/^hint:   /hint:          /; s/^        /               /'
    echo
  fi
  if [ -f "debug.tavu map" ]; then
    map="debug.tavu map"
    echo "debug map:     $out/$map (not playable)"
  fi
fi
[ -f landloom.log ] && echo "run log:       $out/landloom.log"
if [ -n "$map" ] && [ -x "$build/landloom-view" ] && [ -f "$map" ]; then
  "$build/landloom-view" "$map" -o preview.png && echo "preview:       $out/preview.png"
fi
if [ -n "$used" ]; then
  if [ $status -eq 0 ]; then echo "seed:          $used (the same map again: $again SEED=$used)"
  else echo "seed:          $used (the same run again: $again SEED=$used)"
  fi
fi
exit $status
