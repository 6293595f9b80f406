#!/usr/bin/env bash
# Throughput of landloom-pick: SEEDS seeds (default 1000) of every map type
# that finishes, at map size 100, with --jobs = every core, against running
# landloom alone the same number of times one after another on one core.
# Prints a Markdown table: maps per second each way and the share of
# (cores x the one-core rate) that landloom-pick reaches; as a control, the
# same runs started bare by xargs -P (no scoring, no scratch directories),
# which shows what the machine gives at that moment.  A parallel search of
# 1,000 seeds lasts a fraction of a second, so every figure is the median of
# REPEATS timings (default 5), taken in turn.
#   bench/pick_throughput.sh <build directory> [seeds] [repeats]
set -euo pipefail
build=$(cd "$1" && pwd)
seeds=${2:-1000}
repeats=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Seconds for one timing of each way.
one_core() {
  local start; start=$(now)
  (cd "$work" && taskset -c 0 bash -c '
     for s in $(seq 1 "$1"); do "$2" -g -a -i "$3" -"$s" >/dev/null 2>&1 || true; done' _ "$seeds" "$build/landloom" "$1.ini")
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}
picked() {
  local start; start=$(now)
  (cd "$work" && "$build/landloom-pick" -i "$1.ini" --seeds "1-$seeds" --jobs "$cores" >/dev/null 2>&1 || true)
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}
bare() {
  local start; start=$(now)
  (cd "$work" && seq 1 "$seeds" | sed 's/^/-/' |
     xargs -P "$cores" -n 1 "$build/landloom" -g -a -i "$1.ini" >/dev/null 2>&1 || true)
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}
echo "| map type | landloom on one core, maps/s | landloom-pick --jobs $cores, maps/s | share of $cores x one core | xargs -P $cores landloom, maps/s |"
echo "|---|---:|---:|---:|---:|"
for type in Navigation_required Hard_fight Micronesia Mountains Desert Arctic The_big_river Great_Plains Volcano_Islands; do
  "$root/tools/config-for.sh" "$root/landloom.ini" "$type" 100 > "$work/$type.ini"
  a=() b=() c=()
  for _ in $(seq 1 "$repeats"); do
    a+=("$(one_core "$type")"); b+=("$(picked "$type")"); c+=("$(bare "$type")")
  done
  t1=$(printf '%s\n' "${a[@]}" | median); tp=$(printf '%s\n' "${b[@]}" | median); tb=$(printf '%s\n' "${c[@]}" | median)
  awk -v n="$seeds" -v a="$t1" -v b="$tp" -v c="$tb" -v cores="$cores" -v type="$type" 'BEGIN {
    one = n / a; many = n / b; raw = n / c;
    printf "| %s | %.0f | %.0f | %.0f %% | %.0f |\n", type, one, many, 100 * many / (cores * one), raw }'
done
