#!/usr/bin/env bash
# Measures the presets: checks that each file under presets/ is a valid
# configuration for its map type and class, then searches seeds of every
# preset with landloom-pick (which runs the real landloom, each run in a
# scratch directory of its own) and prints each preset's players, finish
# rate, the median and the best map's human gap and the median river tiles.
#
#   tools/presets.sh [--pick EXE] [--seeds A-B] [--jobs N] [--min PERCENT]
#                    [--reasons] [--readme] [PRESET ...]
#
#   --pick EXE      the landloom-pick to run, with landloom beside it (default:
#                   build/landloom-pick of this tree, else landloom-pick on the PATH)
#   --seeds A-B     seed range (default 1-200)
#   --jobs N        parallel runs (default: the number of cores, at most 6)
#   --min PERCENT   exit 1 when a preset finishes on fewer than PERCENT % of the seeds
#   --reasons       after each preset, its runs without a map grouped by reason
#                   with the picker's hints
#   --readme        rewrite the table between the presets markers in README.md
#                   (needs every preset, so no PRESET arguments)
#   PRESET          a name such as Hard_fight-small or a path to a preset file
#                   (default: every presets/*.ini)
# The human gap of a map is the best computer start's site rating minus the
# human's ("-" on a map without both).  The best map is the one landloom-pick
# keeps (the smallest spread of the ratings, then the widest closest pair).
# Exit status: 0 done, 1 a preset below --min, 2 an invalid preset or bad usage.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
sample=$src/landloom.ini
pick="" seeds=1-200 jobs="" min="" reasons=0 readme=0 names=()
usage() { sed -n '/^#   tools/,/^# Exit/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --pick) [ $# -ge 2 ] || usage; pick=$2; shift 2 ;;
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
if [ -z "$pick" ]; then
  if [ -x "$src/build/landloom-pick" ]; then pick=$src/build/landloom-pick
  else pick=$(command -v landloom-pick) || { echo "presets: no landloom-pick: build it or pass --pick" >&2; exit 2; }
  fi
fi
[ -x "$pick" ] || { echo "presets: $pick is not an executable" >&2; exit 2; }
pick=$(realpath "$pick")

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
class_size() { case $1 in duel) echo 35 ;; small) echo 70 ;; medium|even) echo 100 ;; large) echo 230 ;; *) echo "" ;; esac; }
check_preset() {
  local f=$1 base type class size faults=0
  base=$(basename "$f" .ini); type=${base%-*}; class=${base##*-}; size=$(class_size "$class")
  fault() { echo "presets: $f: $*" >&2; faults=1; }
  [ -f "$f" ] || { fault "no such preset"; return 1; }
  [[ $base == *-* ]] && [ -n "$size" ] || { fault "name is not <Map_type>-<duel|small|medium|large|even>.ini"; return 1; }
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
  # The even class sets what gives the map type an even start ("key = value ...").
  local even
  even=$(awk -F '\t' -v t="$type" '$1 == t && $2 == "even" { print $3 }' "$work/notes")
  if [ "$class" = even ]; then
    if [ -z "$even" ]; then fault "$type places no start apart: it has no even class"
    else
      read -r even_key _ even_value _ <<< "$even"
      [ "$(awk -v k="$even_key" '$1 == k { print $2 }' <<< "$keys")" = "$even_value" ] ||
        fault "the even class must set $even_key = $even_value"
    fi
  fi
  if [ "$class" = duel ] && grep -q "^$type"$'\t'"duel" "$work/notes"; then
    fault "$type cannot hold a duel: $(awk -F '\t' -v t="$type" '$1 == t && $2 == "duel" { print $3 }' "$work/notes")"
  fi
  return $faults
}

work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-presets-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The map types' notes as landloom-pick --list gives them: "your start: ..."
# and "no duel: ..." and "even start: ..." (and "rivers" where the map type's
# description promises rivers), one "type<TAB>kind<TAB>text" line each.
"$pick" --list | awk '
  /^  [A-Z][A-Za-z_]+ / { type = $1; if ($0 ~ /rivers/ && $0 !~ /river is rare/) print type "\trivers\tpromised" }
  /^  +your start: / { sub(/^ +your start: /, ""); print type "\tstart\t" $0 }
  /^  +no duel: / { sub(/^ +no duel: /, ""); print type "\tduel\t" $0 }
  /^  +even start: / { sub(/^ +even start: /, ""); print type "\teven\t" $0 }' > "$work/notes"

bad=0
for f in "${files[@]}"; do check_preset "$f" || bad=1; done
[ $bad -eq 0 ] || exit 2

# One search per preset.  Its table lists every finished map (--keep is
# the number of seeds); the first row is the best map.  Prints
# "preset players finished median-gap best-seed best-gap median-rivers".
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
measure() {
  local f=$1 base dir status=0
  base=$(basename "$f" .ini)
  dir=$(mktemp -d "$work/run-XXXXXX")
  (cd "$dir" && "$pick" -i "$f" --seeds "$first-$last" --jobs "$jobs" --keep "$keep" > out.txt 2> err.txt) || status=$?
  if [ $status -ne 0 ] && [ $status -ne 19 ]; then
    echo "presets: $base: landloom-pick ended with status $status:" >&2; cat "$dir/err.txt" >&2; return 1
  fi
  # Table rows: rank seed starts closest spacing rating fairness human gap special bonus land rivers.
  awk '/^rank / { t = 1; next } t && NF == 0 { exit } t { print }' "$dir/out.txt" > "$dir/rows"
  local finished players gap best_seed best_gap rivers
  finished=$(wc -l < "$dir/rows")
  players=$(awk '{ c[$3] = 1 } END { s = ""; for (k in c) s = s (s == "" ? "" : "/") k; print s == "" ? "-" : s }' "$dir/rows")
  gap=$(awk '$9 != "-" { print $9 }' "$dir/rows" | median)
  best_seed=$(awk 'NR == 1 { print $2 }' "$dir/rows"); best_gap=$(awk 'NR == 1 { print $9 }' "$dir/rows")
  rivers=$(awk '{ print $13 }' "$dir/rows" | median)
  echo "$base $players $finished $gap ${best_seed:--} ${best_gap:--} $rivers" >> "$work/summary"
  if [ $reasons -eq 1 ]; then
    awk '/^Runs without a map/ { r = 1 } r && NF == 0 { exit } r { print "      " $0 }' "$dir/out.txt" > "$work/reasons-$base"
  fi
  rm -f "$dir"/*.ini "$dir"/*map
}

runs=$((last - first + 1)) keep=$((last - first + 1))
[ $keep -le 1000 ] || keep=1000
for f in "${files[@]}"; do measure "$f" || exit 2; done

below=0
printf '%-28s %7s %9s %6s %8s %14s %7s\n' preset players finished rate "gap" "best map, gap" rivers
for f in "${files[@]}"; do
  base=$(basename "$f" .ini)
  read -r _ players done_ gap best_seed best_gap rivers < <(awk -v p="$base" '$1 == p' "$work/summary")
  pct=$((done_ * 100 / runs))
  flag=""; if [ -n "$min" ] && [ $((done_ * 100)) -lt $((min * runs)) ]; then flag="  below $min %"; below=1; fi
  if [[ $base == *-duel ]] && [ "$players" != 2 ] && [ "$players" != - ]; then
    flag="$flag  a duel with $players players"; below=1
  fi
  printf '%-28s %7s %4d/%-4d %5s%% %8s %9s %4s %7s%s\n' "$base" "$players" "$done_" "$runs" "$pct" "$gap" \
    "$best_seed" "$best_gap" "$rivers" "$flag"
  [ $reasons -eq 0 ] || [ ! -s "$work/reasons-$base" ] || cat "$work/reasons-$base"
done

# A map type whose description promises rivers has them on the median map
# of its medium preset.
for f in "${files[@]}"; do
  base=$(basename "$f" .ini); type=${base%-*}
  [ "${base##*-}" = medium ] && grep -q "^$type"$'\t'"rivers" "$work/notes" || continue
  rivers=$(awk -v p="$base" '$1 == p { print $7 }' "$work/summary")
  if [ "$rivers" = 0 ]; then
    echo "presets: landloom-pick --list promises rivers on $type, but the median $base map has none" >&2; below=1
  fi
done

if [ $readme -eq 1 ]; then
  readme_file=$src/README.md
  grep -q '^<!-- presets:begin -->$' "$readme_file" && grep -q '^<!-- presets:end -->$' "$readme_file" ||
    { echo "presets: README.md has no <!-- presets:begin --> / <!-- presets:end --> markers" >&2; exit 2; }
  version=$("$pick" --version 2>&1 | awk '{ print $2 }' | head -n 1)
  {
    echo "| preset | players | finished | median human gap | best map: seed, human gap | median river tiles |"
    echo "|---|---:|---:|---:|---:|---:|"
    # Map types in the order of the sample's [map_type] section, classes by size.
    types=$(section_keys "$sample" map_type 1 | awk -F '\t' '$1 == "map_type" { print $2 }')
    for type in $types; do
      for class in duel small medium large even; do
        # A best map whose gap is above 10 says why: by design where the map
        # type places your start apart, else that it misses the goal.
        apart=$(awk -F '\t' -v t="$type" '$1 == t && $2 == "start" { print "yes" }' "$work/notes")
        awk -v p="$type-$class" -v runs="$runs" -v apart="$apart" '$1 == p {
          why = ($6 != "-" && $6 > 10) ? (apart == "yes" ? " (by design)" : " (above 10)") : ""
          printf "| %s | %s | %d %% | %s | %s, %s%s | %s |\n", $1, $2, int($3 * 100 / runs), $4, $5, $6, why, $7 }' "$work/summary"
      done
    done
    echo
    echo "Seeds $first-$last of each preset through \`landloom-pick\`, measured by \`tools/presets.sh --readme\` with"
    echo "landloom $version. The human gap of a map is the best computer start's site rating minus yours (below 0"
    echo "when yours is the best); the best map is the one \`landloom-pick\` keeps. The goal is a best map with a"
    echo "human gap of 10 or less for every preset; a best map marked \"by design\" misses it because its map type"
    echo "places your start apart from the computers'. How the map types place your start, and the presets they"
    echo "cannot have:"
    echo
    for type in $types; do
      grep -q "^$type-" "$work/summary" || continue
      start=$(awk -F '\t' -v t="$type" '$1 == t && $2 == "start" { print $3 }' "$work/notes")
      duel=$(awk -F '\t' -v t="$type" '$1 == t && $2 == "duel" { print $3 }' "$work/notes")
      even=$(awk -F '\t' -v t="$type" '$1 == t && $2 == "even" { print $3 }' "$work/notes")
      [ -z "$start" ] || echo "- $type, your start: $start."
      [ -z "$even" ] || awk -v t="$type" '{ k = $1 " " $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, "")
        print "  An even start: `" k "` " $0 "." }' <<< "$even"
      [ -z "$duel" ] || echo "- $type has no duel preset: $duel."
    done
  } > "$work/table"
  awk -v table="$work/table" '
    /^<!-- presets:end -->$/ { while ((getline line < table) > 0) print line; skip = 0 }
    !skip { print }
    /^<!-- presets:begin -->$/ { skip = 1 }' "$readme_file" > "$work/README.md"
  cat "$work/README.md" > "$readme_file"
  echo "presets: table written to $readme_file"
fi
exit $below
