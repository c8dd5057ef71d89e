#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whole runs side by side: the same clip converted into a raw file and into an
# AVI file, alternately, so that a busy machine slows both alike. Prints the
# median time of each and the median of the paired ratios AVI / raw.
#
#   bench/avi_vs_raw.sh [build-dir] [width] [height] [frames] [runs]
#
# The clip and the outputs go to $BENCH_DIR (default /dev/shm, so that the
# disk does not set the pace), removed at the end.
set -euo pipefail
build=${1:-build}
width=${2:-1920}
height=${3:-1080}
frames=${4:-200}
runs=${5:-11}
program=$build/src/yuvrgb
[ -x "$program" ] || { echo "no $program: build first"; exit 1; }

work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/yuvrgb-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/tools/yuvrgb_make_sample" "$work/clip" "$width" "$height" "$frames" >/dev/null

seconds() {
    local start end
    start=$(date +%s.%N)
    "$program" -i "$work/clip" -o "$1" -w "$width" -h "$height" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' 
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/raw.times"
: >"$work/avi.times"
: >"$work/ratios"
for _ in $(seq "$runs"); do
    raw=$(seconds "$work/out.rgb")
    avi=$(seconds "$work/out.avi")
    echo "$raw" >>"$work/raw.times"
    echo "$avi" >>"$work/avi.times"
    awk -v a="$avi" -v r="$raw" 'BEGIN { printf "%.3f\n", a / r }' >>"$work/ratios"
done
echo "${width}x${height}, $frames frames, $runs runs each:"
echo "  raw median $(median <"$work/raw.times") s, AVI median $(median <"$work/avi.times") s"
echo "  median of paired ratios AVI / raw: $(median <"$work/ratios")"
