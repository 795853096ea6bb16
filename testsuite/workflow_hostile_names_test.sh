#!/usr/bin/env bash
# The workflow over a folder of hostile names and broken scans: no name runs
# a command, names it cannot take are skipped and listed, failed scans are
# recorded and not retried, the batch finishes with its page, and a
# slide's cells are always those of its latest run.
#   workflow_hostile_names_test.sh SOURCE_DIR TMACUT TMACUT_MAP MAKE_SLIDE
set -euo pipefail
source_dir=$1 tmacut=$2 tmacut_map=$3 make_slide=$4
for tool in snakemake vips python3; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir slides

slide() { "$make_slide" --width 1000 --height 750 --rows "${2:-3}" --cols "${3:-4}" --seed 3 "slides/$1" > /dev/null; }
long=$(printf 'l%.0s' $(seq 246))
# Stems that repeat a unit 20 times or more once stopped the whole batch
# (Snakemake's PeriodicWildcardError): no name may.
zeros=$(printf '0%.0s' $(seq 20)) abs=$(printf 'ab%.0s' $(seq 20)) us=$(printf 'u%.0s' $(seq 200))
cut_names=("x'\$(id>PWNED)'.png" "-lead.png" "javascript:document.body.innerHTML='x';x.png"
           $'quote"and\nnewline.png' "x&copy.png" "TMA_$zeros.png" "$abs.png" "$us.png")
skipped_names=("a{b}.png" "{}.png" "...png" "..png" "$long.png" $'ab\xc2.png')
for name in "${cut_names[@]}" "${skipped_names[@]}"; do slide "$name"; done
slide stale.png 4 5
slide -stale.png 4 5
"$make_slide" --width 2000 --height 1500 --rows 3 --cols 4 --seed 4 full.png > /dev/null
vips tiffsave full.png "slides/scan'\$(id>PWNED2)'.tif" --tile --pyramid --compression deflate
# Read as images, as tmacut-map reads them; anything else is listed as skipped.
slide upper.PNG
vips copy slides/upper.PNG slides/photo.jpg
echo notes > slides/notes.txt
: > slides/.DS_Store
: > slides/empty.svs
head -c 3000 "slides/scan'\$(id>PWNED2)'.tif" > slides/truncated.tif

run() {
  snakemake -s "$source_dir/workflow/Snakefile" --cores 2 \
    --config slides=slides tmacut="$tmacut" tmacut_map="$tmacut_map" max_side=1500 "$@"
}
status=0
fail() { echo "$*"; status=1; }

run > first.log 2>&1 || { cat first.log; fail "the workflow stopped"; }
[ -n "$(find . -name 'PWNED*')" ] && fail "a name ran a command"
[ -f results/map/index.html ] || fail "no page"
python3 "$source_dir/testsuite/check_page.py" results/map/index.html || fail "the page does not check"
for name in "${cut_names[@]}"; do
  stem=${name%.png}
  [ -f "results/cells/${stem}_A-1.png" ] || fail "no cells of $(printf %q "$name")"
done
[ -f "results/cells/scan'\$(id>PWNED2)'_A-1.png" ] || fail "no cells of the scan"
for stem in upper photo; do [ -f "results/cells/${stem}_A-1.png" ] || fail "no cells of $stem"; done
skipped_lines=$(wc -l < results/logs/skipped.tsv)
expected_skipped=$(( ${#skipped_names[@]} + 1 ))  # and notes.txt; hidden files pass unlisted
[ "$skipped_lines" -eq "$expected_skipped" ] || fail "$skipped_lines skipped, not $expected_skipped"
for reason in "a brace" "cannot name files" "longer than 200 bytes" "not valid UTF-8" "extension is not one"; do
  grep -q "skipped: its.*$reason" results/map/index.html || fail "the page does not list a name skipped for $reason"
done
for scan in empty truncated; do
  grep -q "the scan cannot be read" "results/map/${scan}_record.json" || fail "$scan's failure is not recorded"
done
# Reports name the user's file, never the workflow's work folder.
grep -q "slides/truncated.tif" results/logs/truncated.log || fail "the log does not name the user's file"
grep -rq "results/work" results/map results/logs && fail "a report names the work folder"
[ "$(grep -c 'the scan cannot be read' results/map/index.html)" -ge 2 ] || fail "the page does not list failed scans"

# A slide replaced by one with a smaller grid keeps only its new cells, a
# stem that starts like a formula too (its table's file column once began
# with an apostrophe, and 28 stale cells stayed).
for stem in stale -stale; do
  slide "$stem.png" 3 3
  touch "slides/$stem.png"
done
run > second.log 2>&1 || { cat second.log; fail "the second run stopped"; }
for stem in stale -stale; do
  [ "$(find results/cells -maxdepth 1 -name "${stem}_*" -printf . | wc -c)" -eq 9 ] ||
    fail "stale cells remain: $(find results/cells -maxdepth 1 -name "${stem}_*" -printf '%f ')"
done
# A slide taken out of the folder takes its maps, record and cells with it.
rm "slides/-stale.png"
run > gone.log 2>&1 || { cat gone.log; fail "the run after a slide was removed stopped"; }
[ -z "$(find results/map results/cells -maxdepth 1 -name '-stale_*' -print -quit)" ] ||
  fail "a removed slide's files remain: $(find results -name '-stale*' -printf '%f ')"
grep -q "slide -stale is gone from the slides folder: its map, record and 9 cells were removed" gone.log ||
  fail "the removal is not said: $(grep -i gone gone.log)"
# A rerun that cannot cut the slide (cut short while it was copied) keeps
# its last good cells.
head -c 2000 slides/stale.png > truncated.png && mv truncated.png slides/stale.png
run > truncated.log 2>&1 || { cat truncated.log; fail "the run on a truncated slide stopped"; }
[ "$(find results/cells -maxdepth 1 -name 'stale_*' -printf . | wc -c)" -eq 9 ] ||
  fail "a failed rerun removed the last good cells"
grep -Eq "results/map/(empty|truncated)_cells.tsv" second.log && fail "a failed scan was tried again"

# A dry run or --lint changes nothing, though cells are missing; the real run
# then cuts that slide again.
rm "results/cells/TMA_${zeros}_A-1.png"
before=$(find results -type f -print0 | sort -z | xargs -0 sha256sum)
run -n > dry.log 2>&1 || { cat dry.log; fail "the dry run stopped"; }
snakemake -s "$source_dir/workflow/Snakefile" --lint --config slides=slides tmacut_map="$tmacut_map" > lint.log 2>&1 || true
[ "$(find results -type f -print0 | sort -z | xargs -0 sha256sum)" = "$before" ] || fail "a dry run or --lint changed results/"
grep -q "TMA_${zeros}_A-1.png" dry.log || fail "the dry run does not list the slide that lost a cell"
run > third.log 2>&1 || { cat third.log; fail "the third run stopped"; }
[ -f "results/cells/TMA_${zeros}_A-1.png" ] || fail "the lost cell was not cut again"

# Without tmacut-map, the run stops at once with one clear line.
if run tmacut_map=/nonexistent/tmacut-map > missing.log 2>&1; then fail "ran without tmacut-map"; fi
grep -q "tmacut-map cannot be run: /nonexistent/tmacut-map is not an executable file" missing.log ||
  fail "no clear word on a missing tmacut-map: $(tail -3 missing.log)"
mv results/map/index.html index-away.html
if run tmacut_map=/nonexistent/tmacut-map > missing.log 2>&1; then fail "ran without tmacut-map"; fi
grep -q "the page: " missing.log && fail "the summary points at a page that was not written"

[ $status -eq 0 ] && echo "workflow: hostile names cut or skipped with reasons, failed scans recorded once, stale cells gone"
exit $status
