#!/usr/bin/env bash
# Measures the presets: checks that each file under presets/ is a valid
# configuration for its map type, then runs the real landloom for every preset
# and seed (in parallel, each run in a scratch directory of its own, all removed
# afterwards) and prints each preset's finish rate and player count.
#
#   tools/presets.sh [--landloom EXE] [--seeds A-B] [--jobs N] [--min PERCENT]
#                    [--reasons] [--readme] [PRESET ...]
#
#   --landloom EXE  the generator to run (default: build/landloom of this tree,
#                   else landloom on the PATH)
#   --seeds A-B     seed range (default 1-200)
#   --jobs N        parallel runs (default: the number of cores, at most 6)
#   --min PERCENT   exit 1 when a preset finishes on fewer than PERCENT % of the seeds
#   --reasons       after each preset, its aborted runs grouped by the generator's
#                   last message (numbers masked), most frequent first
#   --readme        rewrite the table between the presets markers in README.md
#                   (needs every preset, so no PRESET arguments)
#   PRESET          a name such as Hard_fight-duel or a path to a preset file
#                   (default: every presets/*.ini)
# Exit status: 0 done, 1 a preset below --min, 2 an invalid preset or bad usage.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
sample=$src/landloom.ini
exe="" seeds=1-200 jobs="" min="" reasons=0 readme=0 names=()
usage() { sed -n '/^#   tools/,/^# Exit/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --landloom) [ $# -ge 2 ] || usage; exe=$2; shift 2 ;;
    --seeds) [ $# -ge 2 ] || usage; seeds=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --min) [ $# -ge 2 ] || usage; min=$2; shift 2 ;;
    --reasons) reasons=1; shift ;;
    --readme) readme=1; shift ;;
    -h|--help) usage ;;
    -*) echo "presets: unknown option $1" >&2; usage ;;
    *) names+=("$1"); shift ;;
  esac
done
[[ $seeds =~ ^([0-9]+)-([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] &&
  [ "${BASH_REMATCH[2]}" -le 65535 ] || { echo "presets: --seeds wants A-B with 0 <= A <= B <= 65535" >&2; exit 2; }
first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
if [ -z "$jobs" ]; then jobs=$(nproc 2>/dev/null || echo 2); [ "$jobs" -le 6 ] || jobs=6; fi
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "presets: --jobs wants a positive number" >&2; exit 2; }
[ -z "$min" ] || [[ $min =~ ^[0-9]+$ ]] || { echo "presets: --min wants a whole percentage" >&2; exit 2; }
[ $readme -eq 0 ] || [ ${#names[@]} -eq 0 ] || { echo "presets: --readme measures every preset; name none" >&2; exit 2; }
if [ -z "$exe" ]; then
  if [ -x "$src/build/landloom" ]; then exe=$src/build/landloom
  else exe=$(command -v landloom) || { echo "presets: no landloom: build it or pass --landloom" >&2; exit 2; }
  fi
fi
[ -x "$exe" ] || { echo "presets: $exe is not an executable" >&2; exit 2; }
exe=$(realpath "$exe")

files=()
if [ ${#names[@]} -eq 0 ]; then
  files=("$src"/presets/*.ini)
  [ -e "${files[0]}" ] || { echo "presets: no presets in $src/presets" >&2; exit 2; }
else
  for n in "${names[@]}"; do
    if [ -f "$n" ]; then files+=("$(realpath "$n")"); else files+=("$src/presets/$n.ini"); fi
  done
fi

# The active "key = value" lines of one section of a configuration file, as
# "key value comment-flag"; with all=1 also the commented-out key lines.
section_keys() {
  awk -v sec="$2" -v all="${3:-0}" '
    /^\[/ { insec = (index($0, "[" sec "]") == 1); next }
    !insec { next }
    {
      line = $0; active = 1
      if (all && line ~ /^#[A-Za-z_]+[ \t]*=/) { line = substr(line, 2); active = 0 }
      if (line !~ /^[A-Za-z_]+[ \t]*=/) next
      key = line; sub(/[ \t]*=.*/, "", key)
      val = line; sub(/^[^=]*=[ \t]*/, "", val)
      if (val ~ /^"/) { rest = substr(val, 2); val = "\"" substr(rest, 1, index(rest, "\"")) }
      else sub(/[ \t#].*/, "", val)
      print key "\t" val "\t" (line ~ /#/ ? 1 : 0) "\t" active
    }' "$1"
}

# Checks one preset; prints every fault and returns 1 on any.
class_size() { case $1 in duel) echo 35 ;; small) echo 70 ;; medium) echo 100 ;; large) echo 230 ;; *) echo "" ;; esac; }
check_preset() {
  local f=$1 base type class size faults=0
  base=$(basename "$f" .ini); type=${base%-*}; class=${base##*-}; size=$(class_size "$class")
  fault() { echo "presets: $f: $*" >&2; faults=1; }
  [ -f "$f" ] || { fault "no such preset"; return 1; }
  [[ $base == *-* ]] && [ -n "$size" ] || { fault "name is not <Map_type>-<duel|small|medium|large>.ini"; return 1; }
  [ "$type" != Fjords ] || { fault "Fjords never finishes a map; it has no presets"; return 1; }
  grep -q "^\[$type\]" "$sample" || { fault "unknown map type $type"; return 1; }
  local active
  active=$(section_keys "$f" map_type | awk -F '\t' '$1 == "map_type" { print $2 }')
  [ "$active" = "$type" ] || fault "[map_type] must hold exactly one active line map_type = $type (has: ${active//$'\n'/, })"
  local known keys
  known=$(section_keys "$sample" "$type" 1 | awk '{ print $1 }')
  keys=$(section_keys "$f" "$type")
  [ -n "$keys" ] || fault "no section [$type]"
  local key val commented
  while IFS=$'\t' read -r key val commented _; do
    [ -n "$key" ] || continue
    grep -qx "$key" <<< "$known" || fault "$key: not a key that $type reads"
    [ "$commented" = 1 ] || fault "$key: no comment saying what it does or why it differs"
  done <<< "$keys"
  local dup
  dup=$(awk '{ print $1 }' <<< "$keys" | sort | uniq -d | tr '\n' ' ')
  [ -z "$dup" ] || fault "set twice: $dup"
  [ "$(awk '$1 == "map_size" { print $2 }' <<< "$keys")" = "$size" ] || fault "map_size must be $size for the $class class"
  [[ $(awk -F '\t' '$1 == "mapfile" { print $2 }' <<< "$keys") =~ ^\"?[^/\"]+\"?$ ]] ||
    fault "mapfile must name a file in the working directory (no /)"
  return $faults
}

bad=0
for f in "${files[@]}"; do check_preset "$f" || bad=1; done
[ $bad -eq 0 ] || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-presets-XXXXXX")
runner=""
trap 'rm -rf "$work"' EXIT
# Interrupted: stop the runs (the EXIT trap then removes every scratch directory).
stop_runs() {
  if [ -n "$runner" ]; then
    if command -v pkill > /dev/null; then pkill -TERM -P "$runner" 2> /dev/null || true; fi
    kill -TERM "$runner" 2> /dev/null || true
  fi
  exit 130
}
trap stop_runs INT TERM

# One run, given "seed preset-path": prints "preset seed status players reason".
# players counts the start markers (human and computer) in the finished map;
# reason is what an aborted run said last.
run_one() {
  local seed=${1%% *} f=${1#* } dir status=0 players=- reason=-
  dir=$(mktemp -d "$work/run-XXXXXX") || return 0
  (cd "$dir" && timeout 120 "$exe" -g -a -i "$f" "-$seed" > out.txt 2>&1) || status=$?
  if [ $status -eq 0 ]; then
    local map
    map=$(sed -n 's/^mapfile[ \t]*=[ \t]*"\{0,1\}\([^"#]*[^"# \t]\).*/\1/p' "$f")
    players=$(od -An -v -tu4 -j24 "$dir/$map" | tr -s ' ' '\n' |
              awk 'NF { if (int($1 / 2097152) % 4) n++ } END { print n + 0 }')
  else
    # The generator's last words before the abort notice, else the run log's
    # last line without its time stamp.
    reason=$(awk '/^Map generation aborted/ { exit } NF { r = $0 } END { print r }' "$dir/out.txt")
    [ -n "$reason" ] || [ ! -f "$dir/landloom.log" ] ||
      reason=$(awk 'NF { r = $0 } END { print r }' "$dir/landloom.log" | sed -E 's/^[0-9]{4}-[0-9-]{5} [0-9:]{8}: //')
    reason=$(tr -s ' \t' ' ' <<< "${reason:--}")
  fi
  rm -rf "$dir"
  printf '%s %s %s %s %s\n' "$(basename "$f" .ini)" "$seed" "$status" "$players" "$reason"
}
export -f run_one; export exe work

for f in "${files[@]}"; do
  for ((s = first; s <= last; s++)); do printf '%s %s\n' "$s" "$f"; done
done | xargs -d '\n' -n 1 -P "$jobs" bash -c 'run_one "$1"' _ >> "$work/results" 2>> "$work/errors" &
runner=$!
wait "$runner" || { cat "$work/errors" >&2; echo "presets: the runs failed" >&2; exit 2; }
# What the runs said on the side (the generator's own output stays in each run's scratch directory).
[ ! -s "$work/errors" ] || cat "$work/errors" >&2

runs=$((last - first + 1)) below=0
printf '%-28s %9s %7s  %s\n' preset finished rate players
for f in "${files[@]}"; do
  base=$(basename "$f" .ini)
  read -r done_ players < <(awk -v p="$base" '$1 == p && $3 == 0 { n++; c[$4] = 1 }
    END { s = ""; for (k in c) s = s (s == "" ? "" : "/") k; print n + 0, (s == "" ? "-" : s) }' "$work/results")
  pct=$((done_ * 100 / runs))
  flag=""; if [ -n "$min" ] && [ $((done_ * 100)) -lt $((min * runs)) ]; then flag="  below $min %"; below=1; fi
  printf '%-28s %4d/%-4d %6s%%  %s%s\n' "$base" "$done_" "$runs" "$pct" "$players" "$flag"
  echo "$base $done_ $players" >> "$work/summary"
  if [ $reasons -eq 1 ]; then
    awk -v p="$base" '$1 == p && $3 != 0 { s = $3; $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); gsub(/[0-9]+/, "N")
      print "status " s ": " $0 }' "$work/results" | sort | uniq -c | sort -rn | sed 's/^/      /'
  fi
done

if [ $readme -eq 1 ]; then
  readme_file=$src/README.md
  grep -q '^<!-- presets:begin -->$' "$readme_file" && grep -q '^<!-- presets:end -->$' "$readme_file" ||
    { echo "presets: README.md has no <!-- presets:begin --> / <!-- presets:end --> markers" >&2; exit 2; }
  version=$("$exe" --version 2>&1 | sed -n 's/.*Version \([0-9][0-9.]*\).*/\1/p' | head -n 1)
  {
    echo "| map type | duel (35) | small (70) | medium (100) | large (230) |"
    echo "|---|---:|---:|---:|---:|"
    # Map types in the order of the sample's [map_type] section.
    for type in $(section_keys "$sample" map_type 1 | awk -F '\t' '$1 == "map_type" { print $2 }'); do
      grep -q "^$type-" "$work/summary" || continue
      row="| $type |"
      for class in duel small medium large; do
        cell=$(awk -v p="$type-$class" -v runs="$runs" '$1 == p {
          printf "%d %%, %s players", int($2 * 100 / runs), $3 }' "$work/summary")
        row="$row ${cell:--} |"
      done
      echo "$row"
    done
    echo
    echo "Share of seeds $first-$last on which the preset finishes a map, and the players (human and computer"
    echo "starts) on its maps; measured by \`tools/presets.sh --readme\` with landloom $version."
  } > "$work/table"
  awk -v table="$work/table" '
    /^<!-- presets:end -->$/ { while ((getline line < table) > 0) print line; skip = 0 }
    !skip { print }
    /^<!-- presets:begin -->$/ { skip = 1 }' "$readme_file" > "$work/README.md"
  cat "$work/README.md" > "$readme_file"
  echo "presets: table written to $readme_file"
fi
exit $below
