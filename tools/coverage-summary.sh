#!/usr/bin/env bash
# The summary of a coverage run (make coverage): for every source file under
# src/, the lines executed of the lines that hold code, least covered first,
# and the numbers of the lines no test executed, into <build>/coverage.txt.
# Counts are summed over every object that compiled the file (a header's
# inline functions are counted wherever they were compiled).
#   tools/coverage-summary.sh <coverage build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$top" "$build" <<'PY'
import glob, json, os, subprocess, sys
from collections import defaultdict

top, build = sys.argv[1], sys.argv[2]
counts = defaultdict(dict)  # file -> line -> count
for gcda in glob.glob(build + '/**/*.gcda', recursive=True):
    out = subprocess.run(['gcov', '--json-format', '--stdout', gcda], cwd=os.path.dirname(gcda),
                         capture_output=True, text=True).stdout
    for doc in out.splitlines():
        if not doc.startswith('{'):
            continue
        for f in json.loads(doc).get('files', []):
            path = os.path.realpath(os.path.join(os.path.dirname(gcda), f['file']))
            if not path.startswith(top + '/src/'):
                continue
            lines = counts[path]
            for line in f.get('lines', []):
                n = line['line_number']
                lines[n] = lines.get(n, 0) + line['count']
rows, hit_all, total_all = [], 0, 0
for path, lines in counts.items():
    total = len(lines)
    missed = sorted(n for n, c in lines.items() if c == 0)
    hit = total - len(missed)
    hit_all += hit
    total_all += total
    rows.append((hit / total if total else 1.0, hit, total, os.path.relpath(path, top), missed))
rows.sort()
with open(os.path.join(build, 'coverage.txt'), 'w') as out:
    for share, hit, total, name, missed in rows:
        out.write('%6.1f%%  %5d of %5d  %s\n' % (100 * share, hit, total, name))
        if missed:
            out.write('          not executed: %s\n' % ' '.join(map(str, missed)))
print('coverage: %d of %d lines (%.1f%%) executed; per file in %s' %
      (hit_all, total_all, 100 * hit_all / max(total_all, 1), os.path.join(build, 'coverage.txt')))
PY
