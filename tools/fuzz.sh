#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.  The corpora
# start from the sample configuration and the regression files, and from the
# viewer's test maps; a crash,
# sanitizer report or hang fails the run and leaves the input in fuzz/findings/.
#   tools/fuzz.sh [seconds per target]
set -euo pipefail
seconds=${1:-120}
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/build-fuzz
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}
mkdir -p "$out" "$src/fuzz/findings"
flags=(-std=c++20 -g -O1 -ffp-contract=off -I"$src/src" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
# The support layer's Windows source is for the Windows builds only.
config_srcs=($(printf '%s\n' "$src"/src/config/*.cpp "$src"/src/support/*.cpp | grep -v /platform_windows.cpp))
"$cxx" "${flags[@]}" -o "$out/fuzz_config" "$src/fuzz/fuzz_config.cpp" "${config_srcs[@]}"
"$cxx" "${flags[@]}" -o "$out/fuzz_options" "$src/fuzz/fuzz_options.cpp" "$src/src/driver/options.cpp"
# The viewer with the generator's routines its page runs (not its command line).
view_srcs=("$src"/src/viewer/*.cpp "$src"/src/positions/*.cpp "$src"/src/world/*.cpp "$src"/src/config/*.cpp
           "$src"/src/support/*.cpp)
view_srcs=($(printf '%s\n' "${view_srcs[@]}" | grep -v -e /command_line.cpp -e /viewer_main.cpp -e /platform_windows.cpp))
# The page's web files embedded as the build embeds them (cmake/web_files.cmake).
mkdir -p "$out/generated/viewer"
page_files=$(printf '%s|' "$src"/src/viewer/page/*.html "$src"/src/viewer/page/*.css "$src"/src/viewer/page/*.js)
cmake -DHEADER="$out/generated/viewer/page_files.h" -DSOURCE="$out/generated/viewer/page_files.cpp" \
  -DINCLUDE=viewer/page_files.h -DNAMESPACE=page_files "-DFILES=${page_files%|}" -P "$src/cmake/embed_web_files.cmake"
"$cxx" "${flags[@]}" -I"$out/generated" -o "$out/fuzz_view" "$src/fuzz/fuzz_view.cpp" "${view_srcs[@]}" \
  "$out/generated/viewer/page_files.cpp" -lpng

for target in config options view; do
  corpus=$out/corpus-$target
  mkdir -p "$corpus"
  if [ "$target" = config ]; then
    cp "$src/landloom.ini" "$corpus/"
    cp "$src"/fuzz/regressions/*.ini "$corpus/" 2>/dev/null || true
  elif [ "$target" = view ]; then
    cp "$src"/tests/viewer/data/*.tavu "$src"/fuzz/view-regressions/* "$corpus/" 2>/dev/null || true
  else
    printf -- '-ag\0-i\0file\0-0x1F' > "$corpus/grouped"
    printf -- '-gi\0x.ini\0-08\0--help' > "$corpus/mixed"
  fi
  max_len=20000 limits=()
  # The largest map file and one byte more; no allocation beyond 64 MB (the
  # largest picture the target draws takes 24 MB).
  [ "$target" = view ] && max_len=38425 limits=(-rss_limit_mb=1024 -malloc_limit_mb=64)
  echo "fuzz: $target for ${seconds}s"
  (cd "$src/fuzz/findings" &&
    ASAN_OPTIONS=detect_leaks=0 "$out/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -max_len="$max_len" "${limits[@]}" -print_final_stats=1 "$corpus" 2>&1 | tail -5)
done
if ls "$src"/fuzz/findings/crash-* "$src"/fuzz/findings/timeout-* "$src"/fuzz/findings/oom-* >/dev/null 2>&1; then
  echo "fuzz: findings in fuzz/findings/"; exit 1
fi
echo "fuzz: clean"
