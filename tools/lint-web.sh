#!/bin/sh
# Lints the pages' web files with the linter the lock file pins
# (package.json at the top of the tree; install it with: npm ci).  Skipped
# (status 77) when node or the linter is missing, unless
# LANDLOOM_LINT=required (CI), when that is a failure.
#   tools/lint-web.sh [SOURCE_DIR]
set -eu
top=$(cd "${1:-$(dirname "$0")/..}" && pwd)
eslint=$top/node_modules/eslint/bin/eslint.js
missing() {
  echo "lint: $1" >&2
  if [ "${LANDLOOM_LINT:-}" = required ]; then exit 1; fi
  echo "lint: skipped" >&2
  exit 77
}
command -v node >/dev/null 2>&1 || missing "no node (apt-get install nodejs npm)"
[ -f "$eslint" ] || missing "no eslint (run: cd $top && npm ci)"
cd "$top"
node "$eslint" --max-warnings 0 src tests/viewer/browser tests/engine bench/wasm tests/workbench bench/workbench
echo "lint: the web files are clean"
