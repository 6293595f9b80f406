#!/usr/bin/env bash
# Throughput of landloom-pick: SEEDS seeds (default 1000) of every map type
# that finishes, at map size 100, with --jobs = every core, against running
# landloom alone the same number of times one after another on one core.
# Prints a Markdown table: maps per second each way and the share of
# (cores x the one-core rate) that landloom-pick reaches; as a control, the
# same runs started bare by xargs -P (no scoring, no scratch directories),
# which shows what the machine gives at that moment.
#   bench/pick_throughput.sh <build directory> [seeds]
set -euo pipefail
build=$(cd "$1" && pwd)
seeds=${2:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
echo "| map type | landloom on one core, maps/s | landloom-pick --jobs $cores, maps/s | share of $cores x one core | xargs -P $cores landloom, maps/s |"
echo "|---|---:|---:|---:|---:|"
for type in Navigation_required Hard_fight Micronesia Mountains Desert Arctic The_big_river Great_Plains Volcano_Islands; do
  "$root/tools/config-for.sh" "$root/landloom.ini" "$type" 100 > "$work/$type.ini"
  start=$(now)
  (cd "$work" && taskset -c 0 bash -c '
     for s in $(seq 1 "$1"); do "$2" -g -a -i "$3" -"$s" >/dev/null 2>&1 || true; done' _ "$seeds" "$build/landloom" "$type.ini")
  single=$(now)
  (cd "$work" && "$build/landloom-pick" -i "$type.ini" --seeds "1-$seeds" --jobs "$cores" >/dev/null 2>&1 || true)
  end=$(now)
  (cd "$work" && seq 1 "$seeds" | sed 's/^/-/' |
     xargs -P "$cores" -n 1 "$build/landloom" -g -a -i "$type.ini" >/dev/null 2>&1 || true)
  bare=$(now)
  awk -v n="$seeds" -v a="$start" -v b="$single" -v c="$end" -v d="$bare" -v cores="$cores" -v type="$type" 'BEGIN {
    one = n / (b - a); many = n / (c - b); raw = n / (d - c);
    printf "| %s | %.0f | %.0f | %.0f %% | %.0f |\n", type, one, many, 100 * many / (cores * one), raw }'
done
