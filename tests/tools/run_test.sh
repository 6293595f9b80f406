#!/usr/bin/env bash
# `make run` as a newcomer meets it (tools/run.sh in a scratch directory):
# a run that makes a map names it with its preview and prints the seed with
# the command that makes it again, and that seed gives the same map; a run
# that makes none prints the reason from its run log and the picker's hint,
# (or, for a configuration landloom refuses, the picker's check of it), and
# leaves no preview of the earlier map beside its debug map.
#   tests/tools/run_test.sh <build directory>
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-run-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
run() { RUN_DIR=$work/run RUN_INI=$work/$1 "$src/tools/run.sh" "$build" "${2:-}" > "$work/out" 2>&1; echo $? > "$work/status"; }

printf '[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 35\n' > "$work/desert.ini"
# A seed from the clock may give no map at this size: the first run takes
# one that does (3), and the seed it prints must give the same map again.
run desert.ini 3
seed=$(sed -n 's/^seed: *\([0-9]*\) (the same map again: make run SEED=\1)$/\1/p' "$work/out")
[ "$(cat "$work/status")" = 0 ] && [ -n "$seed" ] || fail "a finished run: no seed line: $(cat "$work/out")"
grep -q "^preview: *$work/run/preview.png$" "$work/out" || fail "a finished run names no preview: $(cat "$work/out")"
cp "$work/run/landloom.tavu map" "$work/first.map"
run desert.ini "$seed"
cmp -s "$work/first.map" "$work/run/landloom.tavu map" || fail "seed $seed did not give the same map again"
[ "$(grep -c '^Seed value' "$work/run/landloom.log")" = 1 ] || fail "the run log holds more than this run"

# Arctic refuses one computer player with a line in the run log only.
printf '[map_type]\nmap_type = Arctic\n[Arctic]\nmap_size = 35\ncomp_opponents = 1\n' > "$work/arctic.ini"
run arctic.ini
[ "$(cat "$work/status")" = 43 ] || fail "the refused run: status $(cat "$work/status")"
grep -q '^no map: *Minimum 2 comp_opponents, to get two special resources$' "$work/out" ||
  fail "the refused run shows no reason: $(cat "$work/out")"
grep -q '^hint: .*comp_opponents' "$work/out" || fail "the refused run shows no hint: $(cat "$work/out")"
grep -q '^seed: .*(the same run again: make run SEED=' "$work/out" || fail "the refused run shows no seed"
[ ! -e "$work/run/preview.png" ] || fail "the preview of the earlier map is still there"

# A run that aborts leaves its debug map with its own preview.
printf '[map_type]\nmap_type = Hard_fight\n[Hard_fight]\nmap_size = 35\n' > "$work/hard.ini"
run hard.ini
[ "$(cat "$work/status")" = 19 ] || fail "the aborted run: status $(cat "$work/status")"
grep -q '^no map: *Parameter missing: "big_island_dist"$' "$work/out" || fail "the aborted run: $(cat "$work/out")"
grep -q "^debug map: *$work/run/debug.tavu map (not playable)$" "$work/out" || fail "no debug map named"
grep -q "^preview: *$work/run/preview.png$" "$work/out" || fail "no preview of the debug map"
# A configuration landloom refuses: the picker's check names the fault.
printf '[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 35\ncomp_oponents = 2\n' > "$work/typo.ini"
run typo.ini
[ "$(cat "$work/status")" = 44 ] || fail "the refused configuration: status $(cat "$work/status")"
grep -q '^hint: .*comp_oponents: unknown key; did you mean comp_opponents?$' "$work/out" ||
  fail "the refused configuration: $(cat "$work/out")"
[ $failed -eq 0 ] && echo "make run: seeds, reasons and hints as expected"
exit $failed
