#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what landed there and
# that the manual pages format cleanly, then builds the .deb and, when run as
# root, installs it, runs the packaged program and removes it again.
#   tools/install-check.sh <build directory>
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/landloom-prefix-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/landloom share/man/man1/landloom.1 share/landloom/landloom.ini share/doc/landloom/COPYING \
         share/doc/landloom/readme.txt; do
  [ -e "$prefix/$f" ] || { echo "install-check: $f not installed"; exit 1; }
done
"$prefix/bin/landloom" --version
# Every preset of the source tree is installed, and an installed one makes a map.
src=$(cd "$(dirname "$0")/.." && pwd)
for f in "$src"/presets/*.ini; do
  [ -e "$prefix/share/landloom/presets/$(basename "$f")" ] ||
    { echo "install-check: share/landloom/presets/$(basename "$f") not installed"; exit 1; }
done
mkdir "$prefix/run"
(cd "$prefix/run" && ../bin/landloom -g -i ../share/landloom/presets/Desert-duel.ini -1 >/dev/null) ||
  { echo "install-check: the installed preset Desert-duel does not make a map"; exit 1; }
# The workbench page, when it was built before this build was configured.
workbench=$(sed -n 's/^LANDLOOM_WORKBENCH_PAGE:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$workbench" ] && [ -e "$workbench" ]; then
  cmp -s "$workbench" "$prefix/share/landloom/landloom-workbench.html" ||
    { echo "install-check: share/landloom/landloom-workbench.html not installed"; exit 1; }
fi
if [ -e "$build/landloom-view" ]; then
  [ -e "$prefix/bin/landloom-view" ] && [ -e "$prefix/share/man/man1/landloom-view.1" ] ||
    { echo "install-check: the viewer or its manual page is not installed"; exit 1; }
fi
if [ -e "$build/landloom-pick" ]; then
  [ -e "$prefix/bin/landloom-pick" ] && [ -e "$prefix/share/man/man1/landloom-pick.1" ] &&
    [ -x "$prefix/lib/landloom/landloom-server" ] ||
    { echo "install-check: landloom-pick, its manual page or its generation server is not installed"; exit 1; }
  # The generation server starts (it needs no library the package lacks) and,
  # started by hand, shows its usage.
  status=0; "$prefix/lib/landloom/landloom-server" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 11 ] || { echo "install-check: the installed generation server does not start ($status)"; exit 1; }
  # The installed picker finds the installed landloom and sample configuration.
  (cd "$prefix" && "$prefix/bin/landloom-pick" --type Desert --size 35 --seeds 1-4 >/dev/null 2>&1) ||
    { echo "install-check: the installed landloom-pick does not run"; exit 1; }
fi
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1 || true)
  [ -z "$warnings" ] || { echo "install-check: $page: $warnings"; exit 1; }
done
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/landloom_*.deb | head -1)
echo "install-check: built $deb"
if [ -n "$workbench" ] && [ -e "$workbench" ]; then
  contents=$(dpkg-deb -c "$deb")   # listed whole: grep -q leaving early would break the pipe
  grep -q '/usr/share/landloom/landloom-workbench.html$' <<<"$contents" ||
    { echo "install-check: the .deb holds no landloom-workbench.html"; exit 1; }
fi
if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  /usr/bin/landloom --version
  presets=$(ls /usr/share/landloom/presets/*.ini 2>/dev/null | wc -l)
  dpkg -r landloom >/dev/null
  [ "$presets" -eq "$(ls "$src"/presets/*.ini | wc -l)" ] || { echo "install-check: the .deb holds $presets presets"; exit 1; }
fi
echo "install-check: ok"
