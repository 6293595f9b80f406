#!/usr/bin/env bash
# tools/presets.sh refuses a preset that is not a valid configuration for its
# map type (status 2, a message naming the fault) before it runs anything, and
# fails (status 1) on a preset that finishes too rarely.
#   tests/presets/invalid_presets.sh <landloom-pick executable>
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-badpresets-XXXXXX")
trap 'rm -rf "$work"' EXIT
good=$src/presets/Desert-small.ini
failed=0
# case name | preset file name | sed edit of the good Desert-small preset | expected message
while IFS='|' read -r name file edit expect; do
  mkdir -p "$work/$name"
  sed -e "$edit" "$good" > "$work/$name/$file"
  status=0
  out=$("$src/tools/presets.sh" --pick "$1" --seeds 1-1 "$work/$name/$file" 2>&1) || status=$?
  if [ $status -ne 2 ] || ! grep -qF -- "$expect" <<< "$out"; then
    echo "FAIL $name: status $status, output:"; echo "$out"; failed=1
  fi
done <<'CASES'
unknown key|Desert-small.ini|s/^#grassland_min_size/grassland_minsize/|grassland_minsize: not a key that Desert reads
key of another map type|Desert-small.ini|$a lake_dist = 300   # a Mountains key|lake_dist: not a key that Desert reads
key without a comment|Desert-small.ini|s/^#comp_opponents = 1 .*/comp_opponents = 2/|comp_opponents: no comment
key set twice|Desert-small.ini|$a map_size = 70   # again|set twice: map_size
map size of another class|Desert-small.ini|s/^map_size = 70/map_size = 100/|map_size must be 70 for the small class
map type other than the name|Desert-small.ini|s/^map_type = Desert/map_type = Arctic/|exactly one active line map_type = Desert
two active map types|Desert-small.ini|/^map_type = Desert/a map_type = Arctic|exactly one active line map_type = Desert
no section of its map type|Desert-small.ini|s/^\[Desert\]/[Deserts]/|no section [Desert]
unknown class|Desert-tiny.ini||name is not <Map_type>-<duel|small|medium|large|even>.ini
even class of a map type without an even-start key|Desert-even.ini|s/^map_size = 70/map_size = 100/|Desert places no start apart: it has no even class
unknown map type|Dessert-small.ini||unknown map type Dessert
Fjords|Fjords-small.ini||Fjords never finishes a map
map file outside the working directory|Desert-small.ini|s,^mapfile = .*,mapfile = "/tmp/x.tavu map"   # elsewhere,|mapfile must name a file in the working directory
CASES
# A preset that finishes too rarely fails the rate check (Hard_fight at map
# size 70 with islands of 900 tiles never finishes), and no scratch directory
# is left behind.
mkdir -p "$work/rate" "$work/tmp"
{ cat "$src/presets/Hard_fight-small.ini"
  for k in human_island_min_size human_island_max_size comp_island_min_size comp_island_max_size; do
    echo "$k = 900   # too large for the map"
  done; } > "$work/rate/Hard_fight-small.ini"
status=0
out=$(TMPDIR=$work/tmp "$src/tools/presets.sh" --pick "$1" --seeds 1-4 --min 90 --reasons "$work/rate/Hard_fight-small.ini" 2>&1) || status=$?
if [ $status -ne 1 ] || ! grep -q "0/4 .*below 90 %" <<< "$out" || ! grep -q " 4  cannot find tile to add to island" <<< "$out"; then
  echo "FAIL rate below --min: status $status, output:"; echo "$out"; failed=1
fi
[ -z "$(ls -A "$work/tmp")" ] || { echo "FAIL scratch left behind: $(ls -A "$work/tmp")"; failed=1; }
[ $failed -eq 0 ] && echo "invalid presets: all refused"
exit $failed
