#!/usr/bin/env bash
# The layer check refuses each kind of fault it is there for, and passes a
# tree without one: a small tree of folders, one probe include each.
set -euo pipefail
check="${1:?usage: check_layers_test.sh CHECK_LAYERS_SH}"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0
# Every layer's folder, as the check lists them.
read -r -a layers <<< "$(sed -n 's/^layers=(\(.*\))$/\1/p' "$check")"

# expect NAME WANT FILE INCLUDE: with FILE holding INCLUDE, the check gives
# WANT (0 passes, 1 refuses), and a refusal names FILE.
expect() {
  local name=$1 want=$2 file=$3 include=$4
  rm -rf "$tree/src"
  for layer in "${layers[@]}"; do mkdir -p "$tree/src/$layer"; done
  mkdir -p "$tree/src/slides/scan" "$tree/src/grid/walk" "$tree/src/grid/lattice"
  printf '#pragma once\n' > "$tree/src/grid/walk/steps_internal.hpp"
  printf '#pragma once\n' > "$tree/src/slides/scan/scan_reader.hpp"
  mkdir -p "$(dirname "$tree/src/$file")"
  printf '#include "%s"\n' "$include" > "$tree/src/$file"
  local got=0 said
  said=$("$check" "$tree/src" 2>&1) || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: the check gave $got, not $want: $said"
    status=1
  elif [ "$want" = 1 ] && ! grep -q "$file" <<< "$said"; then
    echo "FAIL: $name: the refusal does not name $file: $said"
    status=1
  fi
}

expect "a folder includes one below it" 0 map/slide_map.hpp "grid/walk/lay_out_grid.hpp"
expect "a folder includes one above it" 1 grid/place_name.hpp "map/slide_map.hpp"
expect "the low layer includes the map" 1 slides/png_reader.hpp "map/slide_map.hpp"
expect "a folder includes its own internal header" 0 grid/walk/walk.cpp "grid/walk/steps_internal.hpp"
expect "a folder within a layer includes another's internal header" 1 grid/lattice/lattice.cpp \
  "grid/walk/steps_internal.hpp"
expect "the scans include their own folder" 0 slides/scan/array_reader.cpp "slides/scan/scan_reader.hpp"
expect "the stages include the scans" 1 slides/slide_formats.cpp "slides/scan/scan_reader.hpp"
expect "the map includes the scans" 1 map/slide_map.cpp "slides/scan/scan_reader.hpp"
exit $status
