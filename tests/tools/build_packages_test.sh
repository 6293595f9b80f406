#!/usr/bin/env bash
# Every make target that configures a native CMake build first runs tools/ensure-deps.sh
# with the same options, and the packages that installs provide every
# find_package call CMake makes for those options: each distinct set of
# options is configured once (in a scratch directory, with CMake's trace)
# and its find_package calls are looked up in tools/build-packages.txt.
#   tests/tools/build_packages_test.sh
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/landloom-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

targets=$(sed -n 's/^\.PHONY: *//p' "$src/Makefile")
[ -n "$targets" ] || { echo "FAIL no .PHONY targets in the Makefile"; exit 1; }
declare -A option_sets   # options -> the targets that configure with them
for target in $targets; do
  while IFS= read -r line; do
    # Native configurations only: a cross build (emcmake cmake ..., a
    # toolchain file) takes its compiler and libraries from elsewhere.
    [[ $line =~ (^|[\;\&] *)cmake\ -S\ \.\  ]] || continue
    [[ $line != *CMAKE_TOOLCHAIN_FILE* ]] || continue
    options=$(sed -E 's/.*cmake -S \. -B [^ ]+ ?//; s/ *>.*//' <<< "$line")
    if [[ $line != *"tools/ensure-deps.sh $options && cmake -S ."* ]]; then
      fail "make $target configures CMake ($options) without tools/ensure-deps.sh $options first"
      continue
    fi
    option_sets[$options]+="$target "
  done < <(make -n -C "$src" "$target" 2>/dev/null)
done
[ ${#option_sets[@]} -gt 0 ] || fail "no make target configures CMake"

n=0 calls=0
for options in "${!option_sets[@]}"; do
  n=$((n + 1))
  read -r -a opts <<< "$options"
  # The trace of the configuration, whether it completes or not: a missing
  # package stops it at its find_package call, which is then in the trace.
  cmake -S "$src" -B "$work/build-$n" "${opts[@]}" --trace-expand --trace-format=json-v1 \
    --trace-redirect="$work/trace-$n" > /dev/null 2>&1
  grep -F '"cmd":"find_package"' "$work/trace-$n" | grep -F "\"file\":\"$src/" |
    sed -E 's/.*"args":\["([^"]+)"[^]]*\].*"file":"([^"]+)".*"line":([0-9]+).*/\1 \2:\3/' > "$work/found-$n"
  calls=$((calls + $(wc -l < "$work/found-$n")))
  provided=$("$src/tools/ensure-deps.sh" --list "${opts[@]}" | sed -n 's/^[^ ]* cmake://p')
  while read -r name where; do
    grep -qx "$name" <<< "$provided" ||
      fail "make ${option_sets[$options]% }: find_package($name) at ${where#$src/} needs a package, but" \
           "tools/build-packages.txt has no line \"<package> cmake:$name\" for the options \"$options\""
  done < "$work/found-$n"
done
[ $calls -gt 0 ] || fail "no find_package call in any configuration's trace"
[ $failed -eq 0 ] && echo "build packages: every find_package of $n configurations is installed by tools/ensure-deps.sh"
exit $failed
