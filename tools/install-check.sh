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
for f in bin/landloom share/man/man1/landloom.1 share/landloom/landloom.ini share/doc/landloom/COPYING; do
  [ -e "$prefix/$f" ] || { echo "install-check: $f not installed"; exit 1; }
done
"$prefix/bin/landloom" --version
if [ -e "$build/landloom-view" ]; then
  [ -e "$prefix/bin/landloom-view" ] && [ -e "$prefix/share/man/man1/landloom-view.1" ] ||
    { echo "install-check: the viewer or its manual page is not installed"; exit 1; }
fi
if [ -e "$build/landloom-pick" ]; then
  [ -e "$prefix/bin/landloom-pick" ] && [ -e "$prefix/share/man/man1/landloom-pick.1" ] ||
    { echo "install-check: landloom-pick or its manual page is not installed"; exit 1; }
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
if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  /usr/bin/landloom --version
  dpkg -r landloom >/dev/null
fi
echo "install-check: ok"
