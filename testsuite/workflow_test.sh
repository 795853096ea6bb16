#!/usr/bin/env bash
# The Snakemake workflow, run locally on three generated slides: a PNG, a PNG
# that cannot be cut, and a pyramidal TIFF. Checks that the good slides' cells
# are those of direct tmacut runs (the TIFF's those of its chosen level), that
# the TIFF's GeoJSON is in level-0 pixels, that the bad slide's log holds its
# report, and that a second invocation runs no job.
# With MAKE_MULTIPLEXED_SLIDE, a multiplexed scan is cut into OME-TIFF cells
# beside a PNG cut into PNG cells, and a lost OME-TIFF cell is cut again.
#   workflow_test.sh SOURCE_DIR TMACUT TMACUT_MAP MAKE_SLIDE [MAKE_MULTIPLEXED_SLIDE]
set -euo pipefail
source_dir=$1 tmacut=$2 tmacut_map=$3 make_slide=$4 make_multiplexed=${5:-}
for tool in snakemake vips python3; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A bare folder: the workflow's own config/config.yaml is the default.
mkdir -p slides direct/good/input direct/good/output direct/level/input direct/level/output

"$make_slide" --width 2400 --height 1800 --rows 4 --cols 6 --missing 2 --seed 21 slides/good.png > /dev/null
python3 - <<'PY'
import struct, zlib
w, h = 1200, 900
raw = b"".join(b"\0" + bytes([250, 250, 250]) * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
open("slides/bad.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                                   + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
"$make_slide" --width 2000 --height 1500 --rows 3 --cols 4 --missing 1 --seed 23 --tint 0.82,0.83,0.85 slides/grey.png > /dev/null
"$make_slide" --width 4000 --height 3000 --rows 4 --cols 5 --missing 1 --seed 22 full.png > /dev/null
vips tiffsave full.png slides/scan.tif --tile --pyramid --tile-width 256 --tile-height 256 --compression deflate
# The same scan as an OME-TIFF keeps its pyramid in SubIFDs.
vips tiffsave full.png slides/ome.tif --tile --pyramid --subifd --tile-width 256 --tile-height 256 --compression deflate

run() {
  snakemake -s "$source_dir/workflow/Snakefile" --cores 2 --keep-going \
    --config slides=slides max_side=2500 detection=exact tmacut="$tmacut" tmacut_map="$tmacut_map" "$@"
}
run > first.log 2>&1 || { cat first.log; exit 1; }

status=0
fail() { echo "$*"; status=1; }

# The same cells as tmacut run directly: on the PNG, and on the TIFF's level 1
# (2000 x 1500, the first within 2500 pixels).
cp slides/good.png direct/good/input/good.png
vips tiffload slides/scan.tif level.png --page 1
# vips writes its default resolution into the PNG; the scan says none.
python3 - level.png direct/level/input/scan.png <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
out, at = data[:8], 8
while at < len(data):
    length = struct.unpack(">I", data[at:at + 4])[0]
    if data[at + 4:at + 8] != b"pHYs":
        out += data[at:at + 12 + length]
    at += 12 + length
open(sys.argv[2], "wb").write(out)
PY
(cd direct/good && "$tmacut" > /dev/null)
(cd direct/level && "$tmacut" > /dev/null && "$tmacut_map" --detection exact > /dev/null)
for pair in good:direct/good/output level:direct/level/output; do
  folder=${pair#*:}
  [ -n "$(ls "$folder")" ] || fail "no direct cells in $folder"
  for file in "$folder"/*.png; do
    cmp -s "$file" "results/cells/$(basename "$file")" || fail "$(basename "$file") differs from a direct run"
  done
done
# The grey slide is cut by the background step (tmacut alone cannot), every
# cell the slide's own pixels.
[ "$(find results/cells -maxdepth 1 -name 'grey_*' -printf . | wc -c)" -eq 12 ] || fail "the grey slide's 12 cells are not all there"
grep -q "balanced for detection" results/map/grey_record.json || fail "the grey slide was not balanced"
# The OME-TIFF's level 1 is found in its SubIFDs: the same cells as the TIFF's.
for file in results/cells/scan_*.png; do
  cmp -s "$file" "results/cells/ome_${file#results/cells/scan_}" || fail "ome's $(basename "$file") differs from scan's"
done
expected=$(( 2 * $(ls direct/good/output | wc -l) / 2 + 2 * $(ls direct/level/output | wc -l) + 12 ))
[ "$(ls results/cells | wc -l)" -eq "$expected" ] || fail "results/cells holds $(ls results/cells | wc -l) files, not $expected"

# The TIFF's GeoJSON is in level-0 pixels: twice the level's coordinates.
python3 - results/map/scan_cells.geojson direct/level/map/scan_cells.tsv <<'PY' || fail "the GeoJSON is not scaled to level 0"
import csv, json, sys
features = json.load(open(sys.argv[1]))["features"]
cells = list(csv.DictReader(open(sys.argv[2]), delimiter="\t"))
assert len(features) == len(cells) > 0
for feature, cell in zip(features, cells):
    ring = feature["geometry"]["coordinates"][0]
    assert ring[0] == [2 * int(cell["left"]), 2 * int(cell["top"])], (ring, cell)
    assert ring[2] == [2 * (int(cell["left"]) + int(cell["side"])), 2 * (int(cell["top"]) + int(cell["side"]))]
PY

grep -q "Sorry, we could not process this image!" results/logs/bad.log || fail "the bad slide's log lacks its report"
grep -q "status-failed" results/map/index.html || fail "the page does not list the bad slide"

run > second.log 2>&1 || { cat second.log; exit 1; }
grep -q "Nothing to be done" second.log || fail "the second invocation ran jobs: $(cat second.log)"

# Cells moved away are made again; the run ends with a summary.
mv results/cells cells-away
run > third.log 2>&1 || { cat third.log; exit 1; }
[ "$(ls results/cells | wc -l)" -eq "$(ls cells-away | wc -l)" ] || fail "the cells moved away were not made again"
summary=$(grep -E "^tmacut workflow: [0-9]+ cut, [0-9]+ to check, 1 not cut, 0 skipped$" third.log) ||
  fail "no summary: $(tail -5 third.log)"
read -r cut_count to_check <<< "$(sed -E 's/^tmacut workflow: ([0-9]+) cut, ([0-9]+) to check.*/\1 \2/' <<< "$summary")"
[ $((cut_count + to_check)) -eq 4 ] || fail "the summary does not count four slides cut: $summary"
[ "$(grep -c '^  to check: ' third.log)" -eq "$to_check" ] || fail "the slides to check are not named"

snakemake -s "$source_dir/workflow/Snakefile" --lint --config slides=slides > lint.log 2>&1 ||
  fail "snakemake --lint reports: $(cat lint.log)"

# Cells at full resolution: detected on level 1, cut from level 0, each
# square exactly level 0's pixels there (the TIFF holds full.png losslessly).
run cut_level=0 -F results/map/scan_record.json > full.log 2>&1 || { cat full.log; exit 1; }
checked=0
while IFS=$'\t' read -r name _ _ _ _ _ left top side _; do
  [ "$name" = name ] && continue
  [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + side)) -le 4000 ] && [ $((top + side)) -le 3000 ] || continue
  vips crop full.png ref.v "$left" "$top" "$side" "$side"
  vips subtract "results/cells/scan_$name.png" ref.v diff.v
  vips abs diff.v absdiff.v
  awk -v m="$(vips max absdiff.v)" 'BEGIN { exit !(m == 0) }' || fail "scan_$name.png is not level 0's pixels"
  [ "$(vipsheader -f width "results/cells/scan_$name.png")" = "$side" ] || fail "scan_$name.png is not $side pixels"
  checked=$((checked + 1))
done < results/map/scan_cells.tsv
[ "$checked" -gt 10 ] || fail "only $checked full-resolution cells checked"

# Debian's Snakemake 7 reads the Slurm profile: a dry run lists the jobs.
snakemake -s "$source_dir/workflow/Snakefile" --profile "$source_dir/workflow/profiles/slurm" -n -F \
  --config slides=slides max_side=2500 tmacut_map="$tmacut_map" > dry.log 2>&1 ||
  fail "the Slurm profile's dry run failed: $(tail -3 dry.log)"

# Serial sections named by a reference slide of the batch: the turned
# section's cores get the names the straight one's grid gives them.
mkdir -p sections/slides
(
  cd sections
  "$make_slide" --width 2400 --height 1800 --rows 6 --cols 8 --missing 4 --seed 9 --margin 0.15 \
    slides/he.png > /dev/null
  "$make_slide" --width 2400 --height 1800 --rows 6 --cols 8 --missing 4 --seed 9 --margin 0.15 \
    --section 1 --turn 8 --shift 0.3,0.2 --truth truth.tsv slides/ki67.png > /dev/null
  snakemake -s "$source_dir/workflow/Snakefile" --cores 2 \
    --config slides=slides reference=he tmacut_map="$tmacut_map" > run.log 2>&1
) || fail "the batch named by a reference failed: $(tail -5 sections/run.log)"
grep -q "from the grid of reference" sections/results/map/ki67_record.json ||
  fail "the section was not named by the reference"
# A job's rule is named for a person reading the log: the stem, then its hash.
grep -Eq "rule cut_ki67_s[0-9a-f]{12}:" sections/run.log || fail "the rules are not named by their slides"
python3 - sections/truth.tsv sections/results/map/ki67_cells.tsv <<'PY' || fail "the section's names are not the block's"
import sys
truth = [l.split("\t") for l in open(sys.argv[1]).read().splitlines()[1:]]
for cell in [l.split("\t") for l in open(sys.argv[2]).read().splitlines()[1:]]:
    if cell[3] != "detected":
        continue
    x, y = float(cell[4]), float(cell[5])
    nearest = min(truth, key=lambda t: (float(t[1]) - x) ** 2 + (float(t[2]) - y) ** 2)
    if nearest[0] != cell[0]:
        sys.exit(f"{cell[0]} lies on {nearest[0]}")
PY

# A multiplexed scan's cells are OME-TIFF files of every channel; a PNG of
# the same batch keeps PNG cells; a lost cell is cut again, then nothing is.
if [ -n "$make_multiplexed" ]; then
  mkdir -p multiplexed/slides
  (
    cd multiplexed
    "$make_multiplexed" --width 1800 --height 1200 --rows 3 --cols 4 --channels 4 --missing 1 \
      --seed 3 slides/block.ome.tif > /dev/null
    "$make_slide" --width 1200 --height 900 --rows 3 --cols 4 --seed 4 slides/he.png > /dev/null
    mx() {
      snakemake -s "$source_dir/workflow/Snakefile" --cores 2 \
        --config slides=slides cell_format=ome-tiff tmacut_map="$tmacut_map" "$@"
    }
    mx > run.log 2>&1 || exit 1
    [ "$(find results/cells -name 'block_*.ome.tif' | wc -l)" -eq 12 ] || exit 2
    [ "$(find results/cells -name 'he_*.png' | wc -l)" -eq 12 ] || exit 3
    [ "$(cut -f13 results/map/block_cells.tsv | sed -n 2p)" = block_A-1.ome.tif ] || exit 4
    rm results/cells/block_B-2.ome.tif
    mx > again.log 2>&1 || exit 5
    [ -f results/cells/block_B-2.ome.tif ] || exit 6
    mx -n > idle.log 2>&1 || exit 7
    grep -q "Nothing to be done" idle.log || exit 8
  ) || fail "the multiplexed batch failed (step $?): $(tail -5 multiplexed/run.log)"
fi

# A misspelt or wrong setting is refused at the start, naming it.
# Each in one line with the valid settings, not a schema and a traceback.
for setting in maxside=5000 level=two background=grey detection=fast detecton=exact; do
  if run "$setting" > typo.log 2>&1; then
    fail "the setting $setting was accepted"
  elif ! grep -q "^tmacut workflow: .*${setting%%=*}" typo.log; then
    fail "the refusal of $setting does not name it: $(tail -3 typo.log)"
  elif [ "$(grep -vc '^Config file .* is extended by' typo.log)" -ne 1 ]; then
    fail "the refusal of $setting is not one line: $(cat typo.log)"
  fi
done
grep -q 'unknown setting "detecton": did you mean "detection"?' typo.log ||
  fail "a misspelt setting is not matched to the one meant: $(cat typo.log)"

# A reference slide that cannot be cut (smaller than any detection reads): the
# section is cut by its own grid and says why in its log and its record,
# its verdict "check", and the page lists both; the batch once failed whole,
# then the section was shown "cut" with one line in its log.
mkdir -p lost_reference/slides
cp sections/slides/ki67.png lost_reference/slides/
"$make_slide" --width 360 --height 270 --rows 3 --cols 4 --seed 9 lost_reference/slides/he.png > /dev/null
(
  cd lost_reference
  snakemake -s "$source_dir/workflow/Snakefile" --cores 2 \
    --config slides=slides reference=he tmacut_map="$tmacut_map" > run.log 2>&1
) || fail "a reference that cannot be cut stopped the batch: $(tail -5 lost_reference/run.log)"
grep -q "^tmacut workflow: 0 cut, 1 to check, 1 not cut, 0 skipped$" lost_reference/run.log &&
  grep -q "^  to check: ki67: reference_unavailable$" lost_reference/run.log ||
  fail "the summary does not name the section to check: $(tail -6 lost_reference/run.log)"
grep -q "could not be cut (.*): this slide was named by its own grid" \
  lost_reference/results/logs/ki67.log || fail "the section's log does not say why it has its own grid"
python3 - lost_reference/results/map/ki67_record.json << 'EOF' || fail "the section's record does not ask for a check"
import json, sys
record = json.load(open(sys.argv[1]))
assert record["verdict"] == "check" and "reference_unavailable" in record["reasons"], record["reasons"]
assert any("named by its own grid" in warning for warning in record["warnings"]), record["warnings"]
EOF
[ "$(tail -n +2 lost_reference/results/map/ki67_cells.tsv | wc -l)" -gt 40 ] ||
  fail "the section was not cut by its own grid"
for stem in he ki67; do
  grep -q "$stem" lost_reference/results/map/index.html || fail "the page does not list $stem"
done
[ -z "$(ls -A lost_reference/results/work 2> /dev/null)" ] || fail "work folders were left"

[ $status -eq 0 ] && echo "workflow: cells match direct runs, grey slide balanced, GeoJSON at level 0, bad slide logged, re-run idle, sections named by a reference (or by their own grid when it cannot be cut), multiplexed cells, typos refused"
exit $status
