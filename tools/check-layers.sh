#!/usr/bin/env bash
# Checks that every include under src/ runs downward through the layers:
#   support <- world <- shapes, rivers, positions <- maptypes <- driver
# with config beside world on support; the companion programs use world,
# positions, config and support (the picker the viewer's library too, the
# browser engine both), never the driver; only the picker's generation
# server stands on the driver and the picker both.  Within the layers, the shared
# pieces keep to their rooms: the map writer (world/map_file.h) is for world
# and the driver, everyone else taking the abort (world/abort.h) or the
# format (world/map_format.h); the map format's magic is spelt out only in
# world/map_format.h; and processor checks and wide-register targets appear
# only in support/wide_registers.h (the scans use its LANDLOOM_WIDE and
# LANDLOOM_WIDE_OR_PLAIN).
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
  [server]="server pick driver maptypes shapes rivers positions viewer world config support"
  [engine]="engine pick viewer positions world config support"
  [workbench]=""   # web files only: the page over the engine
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
  done < <(grep -Hn --directories=skip '^#include "' "$dir"* || true)
done
# The rooms.
while IFS=: read -r file line _; do
  case ${file#"$src"/} in world/* | driver/*) ;; *)
    echo "check-layers: ${file#"$src"/}:$line includes world/map_file.h (the writer); take world/abort.h or world/map_format.h"
    status=1 ;;
  esac
done < <(grep -rn '^#include "world/map_file.h"' "$src" || true)
while IFS=: read -r file line _; do
  [ "${file#"$src"/}" = world/map_format.h ] && continue
  echo "check-layers: ${file#"$src"/}:$line spells out the map magic; take MAP_MAGIC from world/map_format.h"
  status=1
done < <(grep -rn "'t', *'A', *'v', *'u'" "$src" || true)
while IFS=: read -r file line _; do
  [ "${file#"$src"/}" = support/wide_registers.h ] && continue
  echo "check-layers: ${file#"$src"/}:$line asks for wide registers itself; take LANDLOOM_WIDE from support/wide_registers.h"
  status=1
done < <(grep -rnE 'target\("avx|__builtin_cpu_supports' "$src" || true)
exit $status
