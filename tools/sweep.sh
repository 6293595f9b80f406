#!/usr/bin/env bash
# Generates every map type at every map size for a range of seeds with the
# sample configuration and fails on any crash or sanitizer report.
#   tools/sweep.sh <landloom executable> <first seed> <last seed> [jobs]
# Each run happens in its own directory under $TMPDIR; a run may end with any
# of the program's documented statuses (a map type may refuse a size).
set -euo pipefail
exe=$(realpath "$1"); first=$2; last=$3; jobs=${4:-$(nproc)}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-sweep-XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=99:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:exitcode=99:print_stacktrace=1}
# The map types and sizes come from the one list of them, tools/maps.txt.
types=$(sed -n 's/^types //p' "$src/tools/maps.txt")
sizes=$(sed -n 's/^sizes //p' "$src/tools/maps.txt")
[ -n "$types" ] && [ -n "$sizes" ] || { echo "sweep: no map types or sizes in tools/maps.txt"; exit 1; }
jobs_file=$work/jobs
for t in $types; do for s in $sizes; do for seed in $(seq "$first" "$last"); do echo "$t $s $seed"; done; done; done > "$jobs_file"
run_one() {
  local t=$1 s=$2 seed=$3 dir="$work/$1-$2-$3"
  mkdir -p "$dir"
  "$src/tools/config-for.sh" "$src/landloom.ini" "$t" "$s" > "$dir/cfg.ini"
  local status=0
  (cd "$dir" && timeout 300 "$exe" -g -a -i cfg.ini "-$seed" >out.txt 2>err.txt) || status=$?
  case $status in
    0|19|43|44) ;;
    *) echo "FAIL $t size $s seed $seed: status $status"; tail -5 "$dir/err.txt"; return 1 ;;
  esac
  if grep -q -E "Sanitizer|runtime error" "$dir/err.txt"; then
    echo "FAIL $t size $s seed $seed: sanitizer report"; head -20 "$dir/err.txt"; return 1
  fi
  rm -rf "$dir"
}
export -f run_one; export exe src work
if xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ < "$jobs_file"; then
  echo "sweep: $(wc -l < "$jobs_file") runs clean"
  rm -rf "$work"
else
  echo "sweep: failures (kept in $work)"; exit 1
fi
