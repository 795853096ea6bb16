# shellcheck shell=bash disable=SC2034  # workloads is read by the scripts that source this
# The generated workloads of `make bench` and tools/output_checksums.sh:
# a name, then make_slide's arguments. Sourced, not run.
workloads=(
  "demo --width 3200 --height 2400 --rows 6 --cols 8 --missing 3 --seed 7"
  "W1 --width 6000 --height 4000 --rows 8 --cols 12 --seed 11 --missing 4"
  "W2 --width 20000 --height 15000 --rows 15 --cols 20 --seed 12 --missing 6"
  "W3 --width 1999 --height 1999 --rows 30 --cols 30 --seed 13 --missing 10"
)
