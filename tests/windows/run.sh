#!/usr/bin/env bash
# The Windows builds under wine: every golden case (tools/golden.sh, map,
# debug map, log with its time stamps masked, standard output and status,
# field by field), then the promises about the files written: a map replaced
# whole, a refused replacement that leaves the old map and no temporary file,
# a read-only map, the NUL device, UTF-8 names and a name that is not UTF-8,
# Windows paths, binary log and output, a configuration with CRLF line ends
# and a 0x1A byte, and runs killed in mid-write.
#   tests/windows/run.sh <landloom.exe> [<landloom.exe> ...]
# INTERRUPTED_RUNS (default 20) sets how many runs are killed in mid-write.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-windows-XXXXXX")
# At the end wine's server and services go too (making a prefix leaves some
# running).
stop_wine() {
  local exe
  for exe in "$@"; do "$src/tools/wine-run.sh" --stop "$exe"; done
  rm -rf "$work"
}
trap 'stop_wine "$@"' EXIT
failures=0
label=""
fail() { echo "FAIL [$label] $*"; failures=$((failures + 1)); }

# Runs landloom (the wrapper in $landloom) in directory $1 with the rest as
# arguments; leaves status, out and err.
run() {
  local dir=$1; shift
  status=0
  (cd "$dir" && "$landloom" "$@" > out.txt 2> err.txt) || status=$?
  out=$(cat "$dir/out.txt"); err=$(cat "$dir/err.txt")
  rm -f "$dir/out.txt" "$dir/err.txt"
}

# Expects status $1 and standard error $2 of the last run.
expect() {
  [ "$status" = "$1" ] || fail "$what: status $status, expected $1 (stderr: $err)"
  [ "$err" = "$2" ] || fail "$what: standard error '$err', expected '$2'"
}

# No temporary map file left anywhere under $1.
no_leftovers() {
  local left
  left=$(find "$1" -name '.landloom-map-*' | head -3)
  [ -z "$left" ] || fail "$what: temporary files left: $left"
}

# A fresh directory with the configuration base.ini (Desert, map size 35:
# seeds 1 and 2 both finish), plus the given extra lines.
fresh() {
  local dir
  dir=$(mktemp -d "$work/case-XXXXXX")
  "$src/tools/config-for.sh" "$src/landloom.ini" Desert 35 | grep -v '^mapfile' > "$dir/base.ini"
  for line in "$@"; do printf '%s\n' "$line" >> "$dir/base.ini"; done
  echo "$dir"
}

file_tests() {
  local d reference
  what="reference run"
  d=$(fresh); run "$d" -g -a -i base.ini -1; expect 0 ""
  reference="$work/$label-seed1.map"; cp "$d/landloom.tavu map" "$reference"

  what="an existing map replaced whole"
  run "$d" -g -a -i base.ini -2; expect 0 ""
  cmp -s "$d/landloom.tavu map" "$reference" && fail "$what: the map of seed 2 equals the map of seed 1"
  run "$d" -g -a -i base.ini -1; expect 0 ""
  cmp -s "$d/landloom.tavu map" "$reference" || fail "$what: the second map differs from a fresh run's"
  no_leftovers "$d"

  what="binary log and output"
  if grep -q $'\r' "$d/landloom.log"; then fail "$what: carriage returns in the log"; fi
  if [ "$out" != 'Map "landloom.tavu map" written successfully' ]; then fail "$what: output '$out'"; fi
  (cd "$d" && "$landloom" -g -a -i base.ini -1 | od -c | grep -q '\\r') && fail "$what: carriage return on standard output"

  what="a map held open by another program"
  if [ -n "$holder" ]; then
    cp "$d/landloom.tavu map" "$d/before.map"
    (cd "$d" && exec "$loader" "$holder" "landloom.tavu map" 30 > holder.txt 2>&1) &
    local holder_pid=$! waited=0
    while ! grep -q ready "$d/holder.txt" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    if grep -q ready "$d/holder.txt"; then
      run "$d" -g -a -i base.ini -2
      expect 29 'cannot open "landloom.tavu map": permission denied'
      cmp -s "$d/landloom.tavu map" "$d/before.map" || fail "$what: the old map changed"
      no_leftovers "$d"
    else
      fail "$what: the holding program did not start"
    fi
    kill $holder_pid 2>/dev/null; wait $holder_pid 2>/dev/null
    rm -f "$d/holder.txt" "$d/before.map"
  fi

  what="a read-only map"
  d=$(fresh); echo old > "$d/landloom.tavu map"; chmod a-w "$d/landloom.tavu map"
  run "$d" -g -a -i base.ini -1
  expect 29 'cannot open "landloom.tavu map": permission denied'
  [ "$(cat "$d/landloom.tavu map")" = old ] || fail "$what: the map changed"
  no_leftovers "$d"

  what="a directory at the map's name"
  d=$(fresh); mkdir "$d/landloom.tavu map"; run "$d" -g -a -i base.ini -1
  expect 29 'cannot open "landloom.tavu map": permission denied'

  what="a map in a missing directory"
  d=$(fresh 'mapfile = missing\x.map'); run "$d" -g -a -i base.ini -1
  expect 29 'cannot open "missing\x.map": permission denied'

  what="Windows paths"
  d=$(fresh 'mapfile = maps\x.map'); mkdir "$d/maps"; run "$d" -g -a -i base.ini -1; expect 0 ""
  cmp -s "$d/maps/x.map" "$reference" || fail "$what: maps\\x.map differs"
  local windows_dir
  windows_dir="Z:$(echo "$d" | tr / '\\')"
  grep -v '^mapfile' "$d/base.ini" > "$d/absolute.ini"
  printf 'mapfile = "%s\\maps\\y.map"\n' "$windows_dir" >> "$d/absolute.ini"
  run "$d" -g -a -i "$windows_dir\\absolute.ini" -1; expect 0 ""
  cmp -s "$d/maps/y.map" "$reference" || fail "$what: $windows_dir\\maps\\y.map differs"
  no_leftovers "$d"

  what="the NUL device"
  d=$(fresh); run "$d" -g -a -i NUL -1; expect 44 ""
  [ "$out" = 'section "map_type" in file "NUL" not found' ] || fail "$what: output '$out'"
  d=$(fresh 'mapfile = NUL'); run "$d" -g -a -i base.ini -1; expect 0 ""
  [ "$(ls "$d")" = "base.ini
landloom.log" ] || fail "$what: files beside the configuration: $(ls "$d" | tr '\n' ' ')"

  what="a UTF-8 map name"
  d=$(fresh 'mapfile = "Kartta äö€.tavu map"'); run "$d" -g -a -i base.ini -1; expect 0 ""
  cmp -s "$d/Kartta äö€.tavu map" "$reference" || fail "$what: no map by that name (found: $(ls "$d" | tr '\n' ' '))"
  [ "$out" = 'Map "Kartta äö€.tavu map" written successfully' ] || fail "$what: output '$out'"

  what="a UTF-8 configuration name"
  mv "$d/base.ini" "$d/Kokoonpano ä.ini"; run "$d" -g -a -i "Kokoonpano ä.ini" -1; expect 0 ""

  what="a map name that is not UTF-8"
  d=$(fresh "mapfile = bad$(printf '\377').map"); run "$d" -g -a -i base.ini -1
  expect 29 "cannot open \"bad$(printf '\377').map\": the name is not valid UTF-8"
  [ "$(ls "$d")" = "base.ini
landloom.log" ] || fail "$what: files beside the configuration: $(ls "$d" | tr '\n' ' ')"

  what="a configuration with CRLF line ends and a 0x1A byte"
  d=$(fresh); { printf '# \032 a byte that ends a text-mode read\n'; cat "$d/base.ini"; } | sed 's/$/\r/' > "$d/crlf.ini"
  run "$d" -g -a -i crlf.ini -1; expect 0 ""
  cmp -s "$d/landloom.tavu map" "$reference" || fail "$what: the map differs from the plain configuration's"

  interrupted_runs
}

# Runs that replace a map (Volcano_Islands 230, a 38 KB map) killed
# (SIGKILL, as a task killed from outside ends them) the moment they first
# write to their temporary file: the map at its name must stay the old one
# (or be the new one whole), and nothing partial may stay beside it.  The
# one thing a kill can leave is a complete copy of the new map, when it
# lands in the moment between taking the delete mark off and the rename; such
# runs are counted and shown.  wine delivers no Ctrl-C to a program without
# a console, which a script cannot give it, so the console handler's part is
# not exercised here; the deletion of the marked file when the process ends,
# which Ctrl-C relies on too, is.
interrupted_runs() {
  local d i result killed=0 complete=0 left
  d=$(mktemp -d "$work/interrupt-XXXXXX")
  printf '[map_type]\nmap_type = Volcano_Islands\n[Volcano_Islands]\nmap_size = 230\n' > "$d/cfg.ini"
  run "$d" -g -a -i cfg.ini -1; cp "$d/landloom.tavu map" "$work/new.map"
  run "$d" -g -a -i cfg.ini -2; cp "$d/landloom.tavu map" "$work/old.map"
  what="runs killed in mid-write"
  for ((i = 0; i < ${INTERRUPTED_RUNS:-20}; i++)); do
    cp "$work/old.map" "$d/landloom.tavu map"
    result=$("$kill_in_write" "$d" "$loader" "$exe" -g -a -i cfg.ini -1 2>/dev/null)
    [ "$result" = killed ] && killed=$((killed + 1))
    # wine's server closes a killed process's files a moment later.
    for ((tries = 0; tries < 20; tries++)); do
      left=$(find "$d" -name '.landloom-map-*' | head -1)
      [ -z "$left" ] && break
      sleep 0.1
    done
    if [ -n "$left" ]; then
      if cmp -s "$left" "$work/new.map"; then complete=$((complete + 1)); rm -f "$left"
      else fail "$what: a partial temporary file was left ($(stat -c %s "$left") bytes)"; rm -f "$left"; fi
    fi
    if ! cmp -s "$d/landloom.tavu map" "$work/old.map" && ! cmp -s "$d/landloom.tavu map" "$work/new.map"; then
      fail "$what: a map that is neither the old one nor the new one"
    fi
  done
  echo "   $killed of ${INTERRUPTED_RUNS:-20} runs killed in mid-write; $complete left a complete copy of the new map"
  [ $killed -gt 0 ] || fail "$what: no run was killed in mid-write"
}

# The helper that holds a file open, built for each kind of program.
build_holder() {
  local arch=$1
  holder="$work/hold_open_$arch.exe"
  "$arch-w64-mingw32-gcc-win32" -O2 -o "$holder" "$src/tests/windows/hold_open.c" 2>/dev/null || holder=""
}

kill_in_write="$work/kill_in_write"
gcc -O2 -o "$kill_in_write" "$src/tests/windows/kill_in_write.c" || { echo "windows: cannot build kill_in_write"; exit 1; }

"$src/tests/windows/retry_test.sh" "$1" || failures=$((failures + 1))

for exe in "$@"; do
  exe=$(realpath "$exe")
  label=$(basename "$(dirname "$exe")")
  "$src/tools/wine-run.sh" --prepare "$exe" || { fail "wine cannot run $exe"; continue; }
  landloom="$work/$label-landloom"
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$src/tools/wine-run.sh" "$exe" > "$landloom"
  chmod +x "$landloom"
  prefixes=${LANDLOOM_WINE_PREFIXES:-${TMPDIR:-/tmp}/landloom-wine-$(id -u)}
  case $(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/^architecture: \([^,]*\).*/\1/p') in
    i386:x86-64) loader=/usr/lib/wine/wine64 prefix=$prefixes/win64; build_holder x86_64 ;;
    *) loader=/usr/lib/wine/wine prefix=$prefixes/win32; build_holder i686 ;;
  esac
  export WINEPREFIX=$prefix WINEDEBUG=-all
  [ "$loader" = /usr/lib/wine/wine ] && export WINEARCH=win32 || unset WINEARCH
  echo "== $label: golden cases"
  if "$src/tools/golden.sh" check "$landloom" "$src/tests/golden/golden.txt" > "$work/golden.txt" 2>&1; then
    tail -1 "$work/golden.txt"
  else
    tail -20 "$work/golden.txt"
    fail "golden cases"
  fi
  echo "== $label: files written"
  file_tests
done
if [ $failures -ne 0 ]; then
  echo "windows: $failures failures"
  exit 1
fi
echo "windows: all passed ($*)"
