#!/usr/bin/env bash
# Throughput of landloom-pick against an earlier build of it, at map size 100:
# the medium preset of every map type that finishes, SEEDS seeds (default
# 5000) with --jobs = every core.  The two pickers run in turn, A B A B ...,
# REPEATS times each (default 5), so that both see the same machine even
# while its load drifts; every figure is the median, the ratio the median of
# the pairs' ratios.  CPU per map is the user and system time of the picker
# and everything it started, over the seeds.  The compute limit is the
# cores divided by the generation time per map (the processor time a run
# spends from landloom's entry to its exit, measured by
# landloom-generation-time over the first 1000 seeds).
# With --whole, each map type's whole seed space (0-65535) once with each
# picker instead.
#   bench/pick_throughput.sh <build> <earlier build> <landloom-generation-time> [seeds] [repeats] [--whole]
set -euo pipefail
build=$(cd "$1" && pwd)
before=$(cd "$2" && pwd)
gentime=$(realpath "$3")
seeds=${4:-5000}
repeats=${5:-5}
whole=${6:-}
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "wall cpu" seconds of one search.
timed() {
  local picker=$1 preset=$2 range=$3
  (cd "$work" && /usr/bin/time -f '%e %U %S' -o "$work/time" "$picker" -i "$preset" --seeds "$range" --jobs "$cores" \
     >/dev/null 2>&1 || true)
  awk '{ print $1, $2 + $3 }' "$work/time"
}
types="Navigation_required Hard_fight Micronesia Mountains Desert Arctic The_big_river Great_Plains Volcano_Islands"
if [ "$whole" = --whole ]; then
  echo "| map type (medium preset) | before: seconds | maps/s | now: seconds | maps/s | speed-up |"
  echo "|---|---:|---:|---:|---:|---:|"
  for type in $types; do
    preset=$root/presets/$type-medium.ini
    read -r wa _ <<<"$(timed "$before/landloom-pick" "$preset" 0-65535)"
    read -r wb _ <<<"$(timed "$build/landloom-pick" "$preset" 0-65535)"
    awk -v t="$type" -v a="$wa" -v b="$wb" 'BEGIN {
      printf "| %s | %.1f | %.0f | %.1f | %.0f | %.2f x |\n", t, a, 65536 / a, b, 65536 / b, a / b }'
  done
  exit 0
fi
echo "| map type (medium preset) | generation, ms/map | compute limit, maps/s | before: maps/s | CPU ms/map | now: maps/s | CPU ms/map | speed-up (paired) | share of the compute limit |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for type in $types; do
  preset=$root/presets/$type-medium.ini
  (cd "$work" && "$gentime" "$preset" 1 1000) > "$work/gen"
  gen_us=$(awk '{ print $1 }' "$work/gen")
  wa=() ca=() wb=() cb=() ratio=()
  for _ in $(seq 1 "$repeats"); do
    read -r w c <<<"$(timed "$before/landloom-pick" "$preset" "1-$seeds")"; wa+=("$w"); ca+=("$c")
    read -r v d <<<"$(timed "$build/landloom-pick" "$preset" "1-$seeds")"; wb+=("$v"); cb+=("$d")
    ratio+=("$(awk -v a="$w" -v b="$v" 'BEGIN { print a / b }')")
  done
  m() { printf '%s\n' "$@" | median; }
  awk -v t="$type" -v n="$seeds" -v g="$gen_us" -v cores="$cores" -v wa="$(m "${wa[@]}")" -v ca="$(m "${ca[@]}")" \
      -v wb="$(m "${wb[@]}")" -v cb="$(m "${cb[@]}")" -v r="$(m "${ratio[@]}")" 'BEGIN {
    limit = cores / (g * 1e-6);
    printf "| %s | %.2f | %.0f | %.0f | %.2f | %.0f | %.2f | %.2f x | %.0f %% |\n",
      t, g / 1000, limit, n / wa, 1000 * ca / n, n / wb, 1000 * cb / n, r, 100 * (n / wb) / limit }'
done
