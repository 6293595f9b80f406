#!/usr/bin/env bash
# tools/wine-run.sh starts a run again only when wine itself failed to start
# it (a non-zero status, no output, nothing on standard error but wine's own
# lines), and never when the program gave the status.  A stand-in for wine
# plays each case and counts how often it was started.
#   tests/windows/retry_test.sh <any Windows program>
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-retry-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
cat > "$work/wine" <<'STANDIN'
#!/usr/bin/env bash
# Plays $CASE: the first start fails as wine's loader does, or the program ends with its own status.
n=$(($(cat "$COUNT" 2>/dev/null || echo 0) + 1)); echo $n > "$COUNT"
case $CASE in
  loader-once)    [ $n -eq 1 ] && { echo "wine: could not load kernel32.dll, status c0000135" >&2; exit 53; }
                  echo 'Map "m" written successfully'; exit 0 ;;
  silent-once)    [ $n -eq 1 ] && exit 1
                  echo 'Map "m" written successfully'; exit 0 ;;
  loader-always)  echo "0024:err:virtual:virtual_alloc_first_teb: failed to map the shared user data" >&2; exit 1 ;;
  program-status) echo "cannot open \"m\": permission denied" >&2; exit 29 ;;
  program-bad-line) echo "read_ini: bad line" >&2; exit 1 ;;
esac
STANDIN
chmod +x "$work/wine"
# Prefixes that look made, so that the stand-in is not asked to make them.
for prefix in win64 win32; do mkdir -p "$work/prefixes/$prefix" && touch "$work/prefixes/$prefix/system.reg"; done
# case, expected status, expected starts
while read -r case status starts; do
  rm -f "$work/count"
  got=0
  CASE=$case COUNT=$work/count LANDLOOM_WINE_LOADER=$work/wine LANDLOOM_WINE_PREFIXES=$work/prefixes \
    "$src/tools/wine-run.sh" "$1" > /dev/null 2>&1 || got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$work/count")" != "$starts" ]; then
    echo "FAIL retry: $case gave status $got after $(cat "$work/count") starts (expected $status after $starts)"
    failures=$((failures + 1))
  fi
done <<'CASES'
loader-once 0 2
silent-once 0 2
loader-always 1 2
program-status 29 1
program-bad-line 1 1
CASES
[ $failures -eq 0 ] && echo "retry: wine failures retried once, program statuses never" || exit 1
