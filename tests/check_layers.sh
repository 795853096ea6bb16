#!/usr/bin/env bash
# The source folders form layers: common, slides, preparation, detection, measures, grid,
# export, pipeline, records, pictures, map, pages, batch. A file may
# include its own folder and those below it only, and another folder's
# internal headers never.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
layers=(common slides preparation detection measures grid export pipeline records pictures map pages batch)
status=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
  folder="${layers[i]}"
  for ((j = i + 1; j < ${#layers[@]}; ++j)); do
    above="${layers[j]}"
    if hits=$(grep -rn "#include \"${above}/" "$src/$folder"); then
      echo "$folder includes $above, a layer above it:"
      echo "$hits"
      status=1
    fi
  done
done
# A folder's internal headers (*_internal.hpp) are for its own files, its
# tests and benchmarks only (a folder within a layer, such as grid/walk, is a
# folder of its own).
while IFS= read -r hit; do
  file=${hit%%:*}
  header=$(sed -n 's/.*#include "\([a-z_/]*\)\/[a-z_]*_internal\.hpp".*/\1/p' <<< "${hit#*:}")
  folder=$(dirname "${file#"$src"/}")
  if [ "$header" != "$folder" ]; then
    echo "$file includes an internal header of $header"
    status=1
  fi
done < <(grep -rn '#include "[a-z_/]*_internal\.hpp"' "$src" || true)
# Scans are read through libvips, which only the programs that read them
# link: no other folder includes slides/scan.
if hits=$(grep -rn '#include "slides/scan/' "$src"/*/ | grep -v "^$src/slides/scan/"); then
  echo "slides/scan is included outside it:"
  echo "$hits"
  status=1
fi
exit $status
