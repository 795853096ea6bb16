#!/usr/bin/env bash
# Every tmacut-map command the README and the topic guides show, run as shown
# in one working folder, in the order a reader meets them, on slides named as
# the guides name them: each must end with its slides cut or to check, none
# not cut. The files a command names are painted first (serial sections for
# the reference, a whole-slide scan, a multiplexed OME-TIFF), and a grid a
# command corrects is the one an earlier command wrote.
#   guide_commands_test.sh SOURCE_DIR TMACUT_MAP MAKE_SLIDE [MAKE_MULTIPLEXED_SLIDE]
set -euo pipefail
source_dir="${1:?usage: guide_commands_test.sh SOURCE_DIR TMACUT_MAP MAKE_SLIDE [MAKE_MULTIPLEXED_SLIDE]}"
tmacut_map="${2:?}"
make_slide="${3:?}"
make_multiplexed="${4:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir input

slide() {  # OUT and make_slide's options
  local out=$1
  shift
  "$make_slide" --width 1600 --height 1200 --rows 5 --cols 7 --missing 2 --seed 8 "$@" "$out" > /dev/null
}
slide input/slide7.png
cp input/slide7.png slide7.png
slide HE.png --section 1
slide Ki67.png --section 2 --turn 2 --shift 0.3,0.2
slide CD3.png --section 3 --turn -1.5 --lost 2
# Set by the build: whether this tmacut-map reads whole-slide scans.
reads_scans=false
if [ "${TMACUT_READS_SCANS:-0}" = 1 ]; then reads_scans=true; fi

commands=0
skipped=0
for guide in README.md docs/outputs.md docs/scans.md docs/grids.md docs/workflow.md \
  docs/troubleshooting.md docs/python.md; do
  in_code=false
  while IFS= read -r line; do
    trimmed="${line#"${line%%[![:space:]]*}"}"
    if [[ $trimmed == '```'* ]]; then
      if $in_code; then in_code=false; else in_code=true; fi
      continue
    fi
    $in_code || continue
    [[ $trimmed == tmacut-map* && $trimmed != tmacut-map:* ]] || continue
    read -ra words <<< "${trimmed%%#*}"
    arguments=("${words[@]:1}")
    ready=true
    for argument in "${arguments[@]}"; do
      case "$argument" in
        *.svs)
          if ! $reads_scans || ! command -v vips > /dev/null; then ready=false; continue; fi
          if [ ! -e "$argument" ]; then
            # A pyramidal tiled TIFF, as scanners write under their own names.
            vips copy slide7.png "scan.tif[tile,pyramid,compression=jpeg]"
            mv scan.tif "$argument"
          fi
          ;;
        *.ome.tif)
          if ! $reads_scans || [ -z "$make_multiplexed" ]; then ready=false; continue; fi
          [ -e "$argument" ] || "$make_multiplexed" --rows 4 --cols 5 "$argument" > /dev/null
          ;;
        corrected.qptma)
          # The lab's corrected grid: the one tmacut-map wrote for the slide.
          [ -e "$argument" ] || cp map/slide7.qptma "$argument"
          ;;
      esac
    done
    if ! $ready; then
      echo "not run here (this build reads no scans, or vips is missing): $trimmed"
      skipped=$((skipped + 1))
      continue
    fi
    if ! "$tmacut_map" "${arguments[@]}" > out.txt 2> err.txt; then
      echo "$guide: \"$trimmed\" failed:"
      cat err.txt
      exit 1
    fi
    last=$(tail -n 1 err.txt)
    if [[ $last != *", 0 not cut"* ]]; then
      echo "$guide: \"$trimmed\" ended: $last"
      cat err.txt
      exit 1
    fi
    echo "$trimmed: $last"
    commands=$((commands + 1))
  done < "$source_dir/$guide"
done
if [ "$commands" -lt 7 ]; then
  echo "only $commands commands of the guides were run"
  exit 1
fi
echo "$commands commands of the guides ran as shown ($skipped not run here)"
