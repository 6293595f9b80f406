#!/usr/bin/env bash
# Cross-builds landloom.exe for 64-bit and 32-bit Windows with Debian's
# mingw-w64 compilers (build-win64, build-win32), checks that each imports
# nothing but KERNEL32 and msvcrt and keeps its 256-bit registers off the
# stack's alignment, and packs landloom-VERSION-windows.zip:
#   tools/windows.sh [jobs] [build tree that may hold the workbench page (build-wasm)]
# The package holds one folder, landloom-VERSION-windows, with landloom.exe
# (64-bit), landloom32.exe (32-bit), landloom.ini, the presets, readme.txt
# with Windows line ends, COPYING, and landloom-workbench.html when the build
# tree has it.
set -euo pipefail
jobs=${1:-4}
page_build=${2:-build-wasm}
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
version=$(sed -n 's/^project(landloom VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

for arch in x86_64 i686; do
  dir=build-win64; [ $arch = i686 ] && dir=build-win32
  cmake -S . -B $dir -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLANDLOOM_WINDOWS_ARCH=$arch \
        -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_TESTS=OFF -DLANDLOOM_VIEWER=OFF >/dev/null
  cmake --build $dir -j"$jobs" --target landloom
  imports=$($arch-w64-mingw32-objdump -p $dir/landloom.exe | sed -n 's/^\tDLL Name: //p' | sort -f | tr '\n' ' ')
  if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
    echo "windows: $dir/landloom.exe imports $imports(only KERNEL32.dll and msvcrt.dll may be)" >&2
    exit 1
  fi
  # Windows keeps the stack aligned to 16 bytes (32-bit Windows to 4), and
  # GCC does not realign it there for the 256-bit registers of the wide
  # scans: an aligned 256-bit move to or from the stack would fault on some
  # runs.  This build has none (the compiler spills them with unaligned
  # moves); a compiler that does must not ship.
  aligned=$($arch-w64-mingw32-objdump -d $dir/landloom.exe |
            grep -E 'vmov(aps|apd|dqa|dqa32|dqa64)[[:space:]].*ymm' | grep -cE '\((%[re]sp|%[re]bp)' || true)
  if [ "$aligned" != 0 ]; then
    echo "windows: $dir/landloom.exe moves 256-bit registers to or from the stack with aligned moves ($aligned)" >&2
    exit 1
  fi
done

name=landloom-$version-windows
stage=$(mktemp -d "${TMPDIR:-/tmp}/landloom-zip-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/presets"
x86_64-w64-mingw32-strip -o "$stage/$name/landloom.exe" build-win64/landloom.exe
i686-w64-mingw32-strip -o "$stage/$name/landloom32.exe" build-win32/landloom.exe
cp landloom.ini COPYING "$stage/$name/"
cp presets/*.ini "$stage/$name/presets/"
sed 's/\r*$/\r/' readme.txt > "$stage/$name/readme.txt"
[ -f "$page_build/landloom-workbench.html" ] && cp "$page_build/landloom-workbench.html" "$stage/$name/"
rm -f "$name.zip"
(cd "$stage" && zip -q -r -X "$src/$name.zip" "$name")
echo "windows: $name.zip ($(unzip -Z1 "$name.zip" | grep -c -v '/$') files)"
