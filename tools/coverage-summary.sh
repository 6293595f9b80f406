#!/usr/bin/env bash
# The per-file summary of a coverage run (make coverage): lines executed of
# every source file under src/, least covered first, into
# <build>/coverage.txt; the .gcov files with the counts of every line land in
# <build>/gcov/.
#   tools/coverage-summary.sh <coverage build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out=$build/gcov
rm -rf "$out" && mkdir -p "$out"
cd "$out"
find "$build" -name '*.gcda' -print0 | xargs -0 -r gcov -p -r -s "$top" >/dev/null 2>&1 || true
# Keep the project's own files, then sum executed and executable lines per file.
find . -name '*.gcov' ! -name 'src#*' -delete
for f in src#*.gcov; do
  [ -e "$f" ] || continue
  awk -F: -v name="${f%.gcov}" '
    $1 ~ /^ *-$/ { next }
    $1 ~ /#####|=====/ { total++; next }
    $1 ~ /^ *[0-9]+\*?$/ { total++; hit++ }
    END { if (total) printf "%6.1f%%  %5d of %5d  %s\n", 100 * hit / total, hit, total, name }' "$f"
done | sed 's|#|/|g' | sort -n > "$build/coverage.txt"
awk '{ hit += $2; total += $4 } END { printf "coverage: %d of %d lines (%.1f%%) executed; per file in %s\n", hit, total, 100 * hit / total, FILENAME }' "$build/coverage.txt"
