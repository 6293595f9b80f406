#!/usr/bin/env bash
# Checks the "// Literal form:" lines of the fast paths.  Each names the tests
# that hold the fast path to its literal form ("Suite.Name", later names of
# the same suite as ", Name", a trailing * for a family of names) and the test
# directory they are in ("(tests/world)").
#   tools/check-literal-forms.sh [source directory]
#       every named test exists under tests/
#   tools/check-literal-forms.sh --reach <coverage build directory> [jobs]
#       every named test, run alone in a build made with LANDLOOM_COVERAGE,
#       executes the code its line stands above: the function that follows
#       the comment (or the function the declaration there names, or a member
#       of the class there)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--reach" ]; then
  build=$(cd "$2" && pwd)
  exec python3 - "$top" "$build" "${3:-4}" <<'PY'
import concurrent.futures, glob, json, os, re, shutil, subprocess, sys, tempfile

top, build, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
LINE = re.compile(r'// Literal form: (.*?) \(tests/([a-z_]+)\)')

# The literal-form lines: (file, line, [(suite, pattern)], test directory).
forms = []
for path in sorted(glob.glob(top + '/src/**/*.[ch]*', recursive=True)):
    lines = open(path).read().split('\n')
    for n, text in enumerate(lines, 1):
        m = LINE.search(text)
        if not m or 'golden' in m.group(1):
            continue
        names, suite = [], ''
        for part in m.group(1).split(','):
            part = part.strip().rstrip('.')
            if '.' in part:
                suite, part = part.split('.', 1)
            names.append((suite, part))
        forms.append((path, n, names, m.group(2), lines))

def target(path, n, lines):
    """What the line stands above: ('class', name), ('named', name) or ('after', line)."""
    k = n
    while k < len(lines) and (lines[k].lstrip().startswith('//') or not lines[k].strip()):
        k += 1
    text = lines[k] if k < len(lines) else ''
    m = re.match(r'\s*(?:class|struct)\s+([A-Za-z_]\w*)', text)
    if m:
        return ('class', m.group(1))
    if path.endswith('.h') and text.rstrip().endswith(';'):
        m = re.search(r'([A-Za-z_]\w*)\s*\(', text)
        if m:
            return ('named', m.group(1))
    return ('after', k + 1)

# One run per named test, each writing its counts under a prefix of its own.
runs = sorted({(d, s, p) for (_, _, names, d, _) in forms for (s, p) in names})
scratch = tempfile.mkdtemp(prefix='literal-reach-')
notes = sorted(glob.glob(build + '/**/*.gcno', recursive=True))

def run(index, case):
    directory, suite, pattern = case
    prefix = os.path.join(scratch, str(index))
    env = dict(os.environ, GCOV_PREFIX=prefix, GCOV_PREFIX_STRIP='0', LANDLOOM_TEST_PLAIN_REGISTERS='')
    exe = os.path.join(build, 'test_' + directory)
    subprocess.run([exe, '--gtest_filter=%s.%s' % (suite, pattern), '--gtest_brief=1'], env=env, cwd=scratch,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    counts = []
    for gcda in glob.glob(prefix + '/**/*.gcda', recursive=True):
        gcno = gcda[len(prefix):][:-5] + '.gcno'
        if not os.path.exists(gcno):
            continue
        shutil.copy(gcno, gcda[:-5] + '.gcno')
        out = subprocess.run(['gcov', '--json-format', '--stdout', gcda], cwd=os.path.dirname(gcda),
                             capture_output=True, text=True).stdout
        for doc in out.splitlines():
            if not doc.startswith('{'):
                continue
            for f in json.loads(doc).get('files', []):
                for fn in f.get('functions', []):
                    counts.append((os.path.realpath(f['file']), fn['start_line'], fn['end_line'],
                                   fn.get('demangled_name', fn['name']), fn['execution_count']))
    return case, counts

with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    results = dict(pool.map(lambda ic: run(*ic), enumerate(runs)))
shutil.rmtree(scratch, ignore_errors=True)

def reached(counts, path, what):
    path = os.path.realpath(path)
    kind, key = what
    if kind == 'class':
        return any(c > 0 for (_, _, _, name, c) in counts if re.search(r'\b' + key + r'::', name))
    if kind == 'named':
        return any(c > 0 for (_, _, _, name, c) in counts if re.search(r'(^|::)' + key + r'(<.*>)?\(', name))
    # The first function starting at or after the line, in the file itself.
    starts = sorted({s for (f, s, _, _, _) in counts if f == path and s >= key})
    known = sorted({s for (f, s, _, _, _) in all_counts if f == path and s >= key})
    if not known or known[0] > key + 3:
        return None
    return any(c > 0 for (f, s, _, _, c) in counts if f == path and s == known[0])

all_counts = [c for counts in results.values() for c in counts]
status = 0
for path, n, names, directory, lines in forms:
    what = target(path, n, lines)
    for suite, pattern in names:
        got = reached(results[(directory, suite, pattern)], path, what)
        where = os.path.relpath(path, top) + ':' + str(n)
        if got is None:
            print('check-literal-forms: %s: no function follows the line in the coverage data' % where)
            status = 1
        elif not got:
            print('check-literal-forms: %s names %s.%s, which does not reach the code below it' % (where, suite, pattern))
            status = 1
print('check-literal-forms: %d literal-form lines, %d test runs' % (len(forms), len(runs)))
sys.exit(status)
PY
fi

src=${1:-$top}
tests=$(grep -rhoE '^TEST(_F|_P)?\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\)' "$src/tests" |
        sed -E 's/^TEST(_F|_P)?\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\)/\2.\3/')
status=0
while IFS=: read -r file line text; do
  names=${text#*Literal form: }
  names=${names% (tests/*}
  case $names in *golden*) continue ;; esac
  suite=""
  IFS=',' read -ra parts <<<"$names"
  for part in "${parts[@]}"; do
    part=${part# }
    part=${part%.}
    if [[ $part == *.* ]]; then suite=${part%%.*}; name=${part#*.}; else name=$part; fi
    pattern="^${suite}\.${name//\*/.*}\$"
    if ! grep -qE "$pattern" <<<"$tests"; then
      echo "check-literal-forms: ${file#"$src"/}:$line names $suite.$name, which no test is"
      status=1
    fi
  done
done < <(grep -rn '// Literal form: ' "$src/src" || true)
exit $status
