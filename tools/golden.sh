#!/usr/bin/env bash
# Golden results: for every case of tests/golden/cases.txt, the SHA-256 of the
# map file, of the debug map, of the run log with its time stamps removed and
# of the standard output, with the exit status.
#   tools/golden.sh make  <landloom executable> <golden file>   (re)write the file
#   tools/golden.sh check <landloom executable> <golden file>   compare, fail on any change
# A case line is "<name> <map type> <map size> <seed> [key=value ...]": the
# map type's section of the sample configuration at that size, with the keys
# given replacing the section's own lines.
set -euo pipefail
mode=$1; exe=$(realpath "$2"); golden=$3
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-golden-XXXXXX")
trap 'rm -rf "$work"' EXIT

one_case() {
  local name=$1 type=$2 size=$3 seed=$4; shift 4
  local dir="$work/$name" drop="" kv
  mkdir -p "$dir"
  for kv in "$@"; do drop="$drop|${kv%%=*}"; done
  "$src/tools/config-for.sh" "$src/landloom.ini" "$type" "$size" |
    { if [ -n "$drop" ]; then grep -v -E "^(${drop#|})[ \t]*="; else cat; fi; } > "$dir/cfg.ini"
  for kv in "$@"; do echo "${kv%%=*} = ${kv#*=}" >> "$dir/cfg.ini"; done
  local status=0
  (cd "$dir" && timeout 600 "$exe" -g -a -i cfg.ini "-$seed" > out.txt 2> err.txt) || status=$?
  hash() { if [ -f "$1" ]; then sha256sum < "$1" | cut -c1-64; else echo -; fi; }
  local map debug log out
  map=$(hash "$dir/landloom.tavu map"); debug=$(hash "$dir/debug.tavu map")
  log=$(sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: //' "$dir/landloom.log" | sha256sum | cut -c1-64)
  out=$(hash "$dir/out.txt")
  echo "$name status=$status map=$map debug=$debug log=$log out=$out"
  rm -rf "$dir"
}
export -f one_case; export exe src work

grep -v -E '^(#|$)' "${CASES:-$src/tests/golden/cases.txt}" |
  xargs -P "${JOBS:-$(nproc)}" -L 1 bash -c 'one_case "$@"' _ | sort > "$work/results"

case $mode in
  make) cp "$work/results" "$golden"; echo "golden: $(wc -l < "$golden") cases written to $golden" ;;
  check)
    if diff -u "$golden" "$work/results"; then echo "golden: $(wc -l < "$golden") cases unchanged"
    else echo "golden: results changed (lines above: - expected, + now)"; exit 1; fi ;;
  *) echo "usage: $0 make|check <landloom> <golden file>" >&2; exit 2 ;;
esac
