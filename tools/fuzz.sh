#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.  The corpus
# starts from the sample configuration and the regression files; a crash,
# sanitizer report or hang fails the run and leaves the input in fuzz/findings/.
#   tools/fuzz.sh [seconds per target]
set -euo pipefail
seconds=${1:-120}
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/build-fuzz
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}
mkdir -p "$out" "$src/fuzz/findings"
flags=(-std=c++20 -g -O1 -ffp-contract=off -I"$src/src" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
config_srcs=("$src"/src/config/*.cpp "$src"/src/support/*.cpp)
"$cxx" "${flags[@]}" -o "$out/fuzz_config" "$src/fuzz/fuzz_config.cpp" "${config_srcs[@]}"
"$cxx" "${flags[@]}" -o "$out/fuzz_options" "$src/fuzz/fuzz_options.cpp" "$src/src/driver/options.cpp"

for target in config options; do
  corpus=$out/corpus-$target
  mkdir -p "$corpus"
  if [ "$target" = config ]; then
    cp "$src/landloom.ini" "$corpus/"
    cp "$src"/fuzz/regressions/*.ini "$corpus/" 2>/dev/null || true
  else
    printf -- '-ag\0-i\0file\0-0x1F' > "$corpus/grouped"
    printf -- '-gi\0x.ini\0-08\0--help' > "$corpus/mixed"
  fi
  echo "fuzz: $target for ${seconds}s"
  (cd "$src/fuzz/findings" &&
    ASAN_OPTIONS=detect_leaks=0 "$out/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -max_len=20000 -print_final_stats=1 "$corpus" 2>&1 | tail -4)
done
if ls "$src"/fuzz/findings/crash-* "$src"/fuzz/findings/timeout-* "$src"/fuzz/findings/oom-* >/dev/null 2>&1; then
  echo "fuzz: findings in fuzz/findings/"; exit 1
fi
echo "fuzz: clean"
