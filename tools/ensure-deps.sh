#!/usr/bin/env bash
# Makes sure the packages of tools/build-packages.txt are present on a Debian
# machine before CMake configures a build: installs what is missing when it
# can (root, or sudo without a password), otherwise names it.  It takes the
# CMake options of the configuration (-DNAME=VALUE), so that a package
# needed only under an option is installed only with it.
#   tools/ensure-deps.sh [-DNAME=VALUE...]          install what is missing
#   tools/ensure-deps.sh --list [-DNAME=VALUE...]   print the packages and what they give
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list_only=false
options=()
for arg in "$@"; do
  case "$arg" in
    --list) list_only=true ;;
    -D*) options+=("${arg#-D}") ;;
    *) echo "ensure-deps.sh: unknown argument \"$arg\"" >&2; exit 2 ;;
  esac
done

# Whether the configuration sets OPTION=VALUE (ON, TRUE, YES and 1 are one).
truthy() { case "${1^^}" in ON|TRUE|YES|1|Y) echo ON ;; *) echo "${1^^}" ;; esac; }
sets() {
  local want_name=${1%%=*} want_value o
  want_value=$(truthy "${1#*=}")
  for o in "${options[@]+"${options[@]}"}"; do
    local name=${o%%=*} value=${o#*=}
    name=${name%%:*}   # -DNAME:BOOL=ON
    [ "$name" = "$want_name" ] && [ "$(truthy "$value")" = "$want_value" ] && return 0
  done
  return 1
}

present() {
  case "$2" in
    program:*) command -v "${2#program:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${2#file:}" ] ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
  esac
}

need=()
while read -r package gives option _; do
  case "$package" in ''|'#'*) continue ;; esac
  [ -z "${option:-}" ] || sets "$option" || continue
  if $list_only; then
    echo "$package $gives"
  elif ! present "$package" "$gives" && [[ " ${need[*]-} " != *" $package "* ]]; then
    need+=("$package")
  fi
done < "$here/build-packages.txt"
$list_only && exit 0
[ ${#need[@]} -eq 0 ] && exit 0
echo "landloom: installing missing packages: ${need[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then SUDO=""; elif sudo -n true 2>/dev/null; then SUDO="sudo"; else
  echo "landloom: please install these Debian packages first: ${need[*]}" >&2
  echo "          (sudo apt-get install ${need[*]})" >&2
  exit 1
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
