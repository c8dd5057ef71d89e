#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whole-run benchmark: yuvrgb beside the I/O floor (bench/io_floor.cpp, which
# only reads the planes and writes as many bytes) and beside ffmpeg doing the
# same job, on a generated clip of 1080p frames in tmpfs. Prints the medians
# of the wall times, the CPU times, the peak memory and their ratios, then
# the medians of ratios taken within rounds that run the three one after the
# other (in turn first), so that a machine whose speed drifts slows all three
# of a round alike. Needs cmake, a C++ compiler, Google Benchmark, ffmpeg,
# hyperfine and /usr/bin/time. FRAMES, RUNS, ROUNDS and WORK override the
# defaults below.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${FRAMES:-200}
runs=${RUNS:-10}
rounds=${ROUNDS:-11}
work=${WORK:-/dev/shm/yuvrgb-bench}
width=1920
height=1080
build=$PWD/build-bench

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

mkdir -p "$work"
trap 'rm -f "$work"/out-*.rgb' EXIT
if [ ! -s "$work/clip.yuv" ] || [ "$(stat -c %s "$work/clip.yuv")" -ne $((frames * width * height * 3 / 2)) ]; then
  echo "Generating $frames frames of ${width}x${height} in $work"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=${width}x${height}:rate=25" -frames:v "$frames" \
    -pix_fmt yuv420p -f rawvideo "$work/clip.yuv"
  ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "${width}x${height}" -i "$work/clip.yuv" \
    -filter_complex "extractplanes=y+u+v[y][u][v]" \
    -map "[y]" -f rawvideo "$work/clip.y" -map "[u]" -f rawvideo "$work/clip.u" -map "[v]" -f rawvideo "$work/clip.v"
fi

floor="$build/bench/io_floor $work/clip $width $height $work/out-floor.rgb"
yuvrgb="$build/src/yuvrgb -i $work/clip -o $work/out-yuvrgb.rgb -w $width -h $height"
ffmpeg="ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s ${width}x${height} -i $work/clip.yuv -vf vflip -pix_fmt rgb24 -f rawvideo $work/out-ffmpeg.rgb"

hyperfine --style basic --warmup 2 --runs "$runs" --prepare "rm -f $work/out-*.rgb" \
  --export-csv "$work/times.csv" \
  -n floor "$floor" -n yuvrgb "$yuvrgb > /dev/null" -n ffmpeg "$ffmpeg"

# Peak resident memory in KiB, the largest of three runs each.
peak() {
  local most=0 kib
  for _ in 1 2 3; do
    rm -f "$work"/out-*.rgb
    kib=$(/usr/bin/time -f %M sh -c "$1 > /dev/null" 2>&1 >/dev/null | tail -n 1)
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}
peak_floor=$(peak "$floor")
peak_yuvrgb=$(peak "$yuvrgb")
peak_ffmpeg=$(peak "$ffmpeg")

size=$(stat -c %s "$work/out-ffmpeg.rgb" 2>/dev/null || echo 0)
echo
awk -F, -v pf="$peak_floor" -v py="$peak_yuvrgb" -v pm="$peak_ffmpeg" '
  NR > 1 { wall[$1] = $4; cpu[$1] = $5 + $6 }
  END {
    printf "%-8s %12s %12s %12s\n", "", "wall median", "CPU (u+s)", "peak memory"
    printf "%-8s %10.3f s %10.3f s %8.1f MiB\n", "floor", wall["floor"], cpu["floor"], pf / 1024
    printf "%-8s %10.3f s %10.3f s %8.1f MiB\n", "yuvrgb", wall["yuvrgb"], cpu["yuvrgb"], py / 1024
    printf "%-8s %10.3f s %10.3f s %8.1f MiB\n", "ffmpeg", wall["ffmpeg"], cpu["ffmpeg"], pm / 1024
    printf "\nyuvrgb / floor:  wall %.3f  (target <= 1.15)\n", wall["yuvrgb"] / wall["floor"]
    printf "yuvrgb / ffmpeg: wall %.3f  (target <= 0.95), CPU %.3f  (target <= 0.6)\n",
           wall["yuvrgb"] / wall["ffmpeg"], cpu["yuvrgb"] / cpu["ffmpeg"]
    printf "ffmpeg / floor:  wall %.3f, CPU %.3f\n", wall["ffmpeg"] / wall["floor"], cpu["ffmpeg"] / cpu["floor"]
    printf "yuvrgb peak memory %.1f MiB (target < 16)\n", py / 1024
  }' "$work/times.csv"

# Wall and CPU seconds of one run, as "wall cpu".
timed() {
  rm -f "$work"/out-*.rgb
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%U %S" -o "$work/cpu" sh -c "$1 > /dev/null"
  end=$(date +%s%N)
  awk -v t="$((end - start))" '{ printf "%.4f %.2f\n", t / 1e9, $1 + $2 }' "$work/cpu"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

commands=("$floor" "$yuvrgb" "$ffmpeg")
: >"$work/rounds"
for round in $(seq 0 $((rounds - 1))); do
  declare -a wall=() cpu=()
  for i in 0 1 2; do
    k=$(((round + i) % 3))
    read -r "wall[$k]" "cpu[$k]" < <(timed "${commands[$k]}")
  done
  awk -v f="${wall[0]}" -v y="${wall[1]}" -v m="${wall[2]}" -v yc="${cpu[1]}" -v mc="${cpu[2]}" \
    'BEGIN { printf "%.4f %.4f %.4f\n", y / f, y / m, yc / mc }' >>"$work/rounds"
done
echo
echo "Medians of the ratios within $rounds rounds:"
echo "  yuvrgb / floor wall $(cut -d' ' -f1 "$work/rounds" | median)"
echo "  yuvrgb / ffmpeg wall $(cut -d' ' -f2 "$work/rounds" | median), CPU $(cut -d' ' -f3 "$work/rounds" | median)"
