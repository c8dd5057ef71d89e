#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# What it costs to keep an AVI's headers on disk up to date as frames land:
# whole AVI runs of the program as built (updates every quarter second) side
# by side with a build without them (-DYUVRGB_AVI_UPDATES=OFF, whose headers
# count the frames only at the end), alternately, the order turning each
# round, so that a busy machine slows both alike. For each size, prints the
# median wall and CPU (user + system) times and the medians of the paired
# ratios with / without. Pinned to one core (CPU, default 2).
#
#   bench/avi_updates.sh [rounds]   (default 21)
#
# Builds build-bench and build-bench-no-updates (the bench preset; needs
# Google Benchmark). Clips and outputs go to $BENCH_DIR (default /dev/shm,
# so that the disk does not set the pace), removed at the end. Override the
# sizes with SIZES="WxH:frames ...".
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-21}
cpu=${CPU:-2}
sizes=${SIZES:-"352x288:3000 1920x1080:150 16x16:300000 2x2:1000000"}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset bench -B build-bench-no-updates -DYUVRGB_AVI_UPDATES=OFF >/dev/null
cmake --build build-bench-no-updates --target yuvrgb >/dev/null
with=build-bench/src/yuvrgb
without=build-bench-no-updates/src/yuvrgb

work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/yuvrgb-avi-updates-XXXXXX")
trap 'rm -rf "$work"' EXIT

# "wall cpu" seconds of one run.
seconds() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$cpu" "$1" -i "$work/clip" -o "$work/out.avi" -w "$2" -h "$3" >/dev/null
    end=$(date +%s%N)
    rm -f "$work/out.avi"
    awk -v t="$((end - start))" '{ printf "%.4f %.2f\n", t / 1e9, $1 + $2 }' "$work/cpu"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in $sizes; do
    width=${size%%x*}
    rest=${size#*x}
    height=${rest%%:*}
    frames=${size##*:}
    build-bench/tools/yuvrgb_make_sample "$work/clip" "$width" "$height" "$frames" >/dev/null
    : >"$work/rounds"
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) -eq 0 ]; then
            read -r on on_cpu < <(seconds "$with" "$width" "$height")
            read -r off off_cpu < <(seconds "$without" "$width" "$height")
        else
            read -r off off_cpu < <(seconds "$without" "$width" "$height")
            read -r on on_cpu < <(seconds "$with" "$width" "$height")
        fi
        awk -v a="$on" -v b="$off" -v ac="$on_cpu" -v bc="$off_cpu" \
            'BEGIN { printf "%s %s %s %s %.4f %.4f\n", a, b, ac, bc, a / b, (bc > 0 ? ac / bc : 1) }' >>"$work/rounds"
    done
    column() { cut -d' ' -f"$1" "$work/rounds" | median; }
    printf '%-10s %8d frames: wall %s s with updates, %s s without, ratio %s; CPU %s s, %s s, ratio %s (target <= 1.01)\n' \
        "${width}x${height}" "$frames" "$(column 1)" "$(column 2)" "$(column 5)" "$(column 3)" "$(column 4)" "$(column 6)"
    rm -f "$work"/clip.*
done
