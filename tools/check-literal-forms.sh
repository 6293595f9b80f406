#!/usr/bin/env bash
# Checks that every test a fast path names in its "// Literal form:" line
# exists under tests/ ("Suite.Name", later names of the same suite as
# ", Name", a trailing * for a family of names).
#   tools/check-literal-forms.sh [source directory]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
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
