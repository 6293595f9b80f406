#!/usr/bin/env bash
# Checks that every include under src/ runs downward through the layers:
#   support <- world <- shapes, rivers, positions <- maptypes <- driver
# with config beside world on support; the companion programs use world,
# positions, config and support (the picker the viewer's library too, the
# browser engine both), never the driver.
#   tools/check-layers.sh [source directory]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}/src
declare -A may_use=(
  [support]="support"
  [config]="config support"
  [world]="world support"
  [shapes]="shapes world config support"
  [rivers]="rivers world config support"
  [positions]="positions world config support"
  [maptypes]="maptypes shapes rivers positions world config support"
  [driver]="driver maptypes shapes rivers positions world config support"
  [viewer]="viewer positions world config support"
  [pick]="pick viewer positions world config support"
  [engine]="engine pick viewer positions world config support"
)
status=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  [ -n "${may_use[$layer]+set}" ] || { echo "check-layers: src/$layer has no place in the layers"; status=1; continue; }
  while IFS=: read -r file line text; do
    used=$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"$text")
    [ -n "$used" ] || continue
    case " ${may_use[$layer]} " in
      *" $used "*) ;;
      *) echo "check-layers: ${file#"$src"/}:$line: $layer includes $used"; status=1 ;;
    esac
  done < <(grep -Hn '^#include "' "$dir"* || true)
done
exit $status
