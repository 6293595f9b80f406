#!/usr/bin/env bash
# Prints a configuration that selects one map type at one map size, taken from
# a sample configuration: [map_type] names the type, and the type's own section
# is copied with its map_size line replaced.
#   tools/config-for.sh <sample.ini> <map type> <map size>
set -euo pipefail
awk -v type="$2" -v size="$3" '
  BEGIN { print "[map_type]"; print "map_type = " type }
  /^\[/ { insec = ($0 ~ "^\\[" type "\\]"); if (insec) { print; print "map_size = " size } ; next }
  insec && $0 !~ /^map_size[ \t=]/ { print }
' "$1"
