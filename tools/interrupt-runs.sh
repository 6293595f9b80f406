#!/usr/bin/env bash
# Interrupts runs of the generator with a signal and counts what they leave
# beside the map (temporary files) and at its name (a map that is neither the
# old one nor the complete new one).
#   tools/interrupt-runs.sh <landloom> [interrupted runs per signal (1000)] [--named]
# Each run replaces an earlier map (seed 2) with the map of seed 1
# (Volcano_Islands, size 230: a 38 KB map) and gets SIGINT, SIGTERM, SIGHUP or
# SIGKILL after a random delay between 0.3 and 1.0 times the length of a whole
# run, so that the signals fall on every later stage of the run, its end (the
# map write) included; runs that finish before the signal are counted apart,
# and the runs go on until the given number were ended by the signal.
# --named makes the file system seem to have no unnamed files (O_TMPFILE), so
# that the named temporary file and its signal handler are measured.
# SIGNALS="INT KILL" picks the signals.
set -uo pipefail
set -m  # job control: background runs get SIGINT as a terminal would give it, not ignored
exe=$(realpath "$1")
runs=${2:-1000}
named=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-interrupt-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '[map_type]\nmap_type = Volcano_Islands\n[Volcano_Islands]\nmap_size = 230\n' > cfg.ini

preload=""
if [ "$named" = --named ]; then
  cat > no-tmpfile.c <<'EOF'
/* open() and open64() refuse O_TMPFILE, as a file system without it does. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>
static int refuse_or_open(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) { errno = EOPNOTSUPP; return -1; }
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}
int open(const char* path, int flags, ...) {
  va_list args; va_start(args, flags); mode_t mode = va_arg(args, mode_t); va_end(args);
  return refuse_or_open(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args; va_start(args, flags); mode_t mode = va_arg(args, mode_t); va_end(args);
  return refuse_or_open(path, flags, mode);
}
EOF
  cc -shared -fPIC -O2 -o no-tmpfile.so no-tmpfile.c || exit 1
  preload="$work/no-tmpfile.so"
fi
run() { LD_PRELOAD="$preload" "$exe" -g -i cfg.ini "$@" >/dev/null 2>&1; }

run -2 && cp "landloom.tavu map" old.map || { echo "interrupt-runs: the run itself fails"; exit 1; }
run -1 && cp "landloom.tavu map" new.map || exit 1

# The length of a whole run, as this script sees it (start to wait), in
# microseconds: the median of 21 runs.
lengths=()
for _ in $(seq 21); do
  start=$(date +%s%N)
  run -1
  lengths+=($((($(date +%s%N) - start) / 1000)))
done
length=$(printf '%s\n' "${lengths[@]}" | sort -n | sed -n 11p)
echo "interrupt-runs: $runs interrupted runs per signal, a whole run takes $((length / 1000)) ms${named:+ (named temporary file)}"

for signal in ${SIGNALS:-INT TERM HUP KILL}; do
  ended=0 finished=0 left=0 damaged=0
  while [ $ended -lt "$runs" ]; do
    cp old.map "landloom.tavu map"
    rm -f landloom.log
    delay=$((length * 3 / 10 + (RANDOM * 32768 + RANDOM) % (length * 7 / 10 + 1)))
    LD_PRELOAD="$preload" "$exe" -g -i cfg.ini -1 >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -s "$signal" "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    status=$?
    if [ $status -gt 128 ]; then ended=$((ended + 1)); else finished=$((finished + 1)); fi
    leftovers=(.landloom-map-*)
    [ -e "${leftovers[0]}" ] && left=$((left + 1)) && rm -f .landloom-map-*
    cmp -s "landloom.tavu map" new.map || cmp -s "landloom.tavu map" old.map || damaged=$((damaged + 1))
  done
  printf 'SIG%-5s %5d runs ended by the signal (%d more finished first): %d left a temporary file, %d a damaged map\n' \
    "$signal" "$ended" "$finished" "$left" "$damaged"
done
