#!/usr/bin/env bash
# Makes sure the build tools are present on a Debian machine: installs what is
# missing when it can (root, or sudo without a password), otherwise names it.
#   tools/ensure-deps.sh [--m32] [--wasm] [--extra pkg...]
set -euo pipefail
need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
while [ $# -gt 0 ]; do
  case "$1" in
    --m32) have_pkg g++-multilib || need+=(g++-multilib) ;;
    --wasm) have_cmd emcc || need+=(emscripten); have_cmd node || need+=(nodejs)
            have_pkg nlohmann-json3-dev || need+=(nlohmann-json3-dev) ;;
    --extra) shift; while [ $# -gt 0 ]; do have_pkg "$1" || need+=("$1"); shift; done; break ;;
  esac
  shift || true
done
[ ${#need[@]} -eq 0 ] && exit 0
echo "landloom: installing missing packages: ${need[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then SUDO=""; elif sudo -n true 2>/dev/null; then SUDO="sudo"; else
  echo "landloom: please install these Debian packages first: ${need[*]}" >&2
  echo "          (sudo apt-get install ${need[*]})" >&2
  exit 1
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
