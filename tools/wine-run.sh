#!/usr/bin/env bash
# Runs a Windows build of a landloom program under wine, as a Linux program
# would be run: same arguments, standard streams and exit status.
#   tools/wine-run.sh <program.exe> [arguments...]
#   tools/wine-run.sh --prepare <program.exe>     make its wine prefix (once, before parallel runs)
#   tools/wine-run.sh --stop <program.exe>        end wine's server and services of its prefix
# 64-bit programs run with wine64 directly in a 64-bit prefix, 32-bit ones
# with the 32-bit wine in a prefix of their own (WINEARCH=win32): the two
# kinds never share a prefix.  The prefixes are private to this user
# (LANDLOOM_WINE_PREFIXES, default $TMPDIR/landloom-wine-$UID) and wine's own
# diagnostics are off.
# wine itself now and then fails to start a process (a message of its own
# loader, no output of the program, a non-zero status); such a run is
# started once more.  A status the program gave is never retried.  The
# program's standard input is empty (a run started again could not read it
# again), and its output is passed on once the run is over.
set -uo pipefail
prepare=0 stop=0
if [ "${1:-}" = --prepare ]; then prepare=1; shift; fi
if [ "${1:-}" = --stop ]; then stop=1; shift; fi
exe=$1; shift
export WINEDEBUG=-all
prefixes=${LANDLOOM_WINE_PREFIXES:-${TMPDIR:-/tmp}/landloom-wine-$(id -u)}

# The machine field of the PE header: 8664 for x86-64, 014c for i386.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ')
case $machine in
  8664) export WINEPREFIX=$prefixes/win64; unset WINEARCH; loader=/usr/lib/wine/wine64 ;;
  014c) export WINEPREFIX=$prefixes/win32 WINEARCH=win32; loader=/usr/lib/wine/wine ;;
  *) echo "wine-run: $exe is no x86 Windows program" >&2; exit 2 ;;
esac
loader=${LANDLOOM_WINE_LOADER:-$loader}  # the retry test's stand-in for wine
if [ $stop -eq 1 ]; then
  [ -d "$WINEPREFIX" ] && /usr/lib/wine/wineserver -k 2>/dev/null
  exit 0
fi
if [ ! -x "$loader" ]; then
  echo "wine-run: $loader is missing (Debian packages wine64, and wine32:i386 for 32-bit programs)" >&2
  exit 2
fi
if [ $prepare -eq 1 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$prefixes"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot.exe -i >/dev/null 2>&1
  flock -u 9
  exec 9>&-
  [ $prepare -eq 1 ] && exit 0
fi

# True when a run that gave `status` and wrote the files out/err is wine's
# failure to start the process: no output of the program at all and nothing
# on standard error but wine's own lines.
wine_failed_to_start() {
  [ "$1" -ne 0 ] && [ ! -s "$2" ] &&
    ! grep -q -v -E '^(wine(64|server)?: |[0-9a-f]{4}:(err|fixme|warn):|preloader: |virtual_alloc_first_teb|Application could not be started)' "$3"
}

out=$(mktemp "${TMPDIR:-/tmp}/wine-run-XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run-XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$loader" "$exe" "$@" > "$out" 2> "$err" < /dev/null
  status=$?
  wine_failed_to_start $status "$out" "$err" && [ $attempt -eq 1 ] && continue
  break
done
cat "$out"
cat "$err" >&2
exit $status
