#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whole-run benchmark: yuvrgb beside the I/O floor (bench/io_floor.cpp, which
# only reads the planes and writes as many bytes) and beside ffmpeg doing the
# same job, on generated clips of testsrc2 in tmpfs: 10000 frames of
# 176x144 and of 352x288 (where what a frame costs besides its pixels
# shows) and 200 of 1920x1080. For each size prints the medians of the wall
# times, the CPU times, the peak memory and their ratios, then the medians
# of ratios taken within rounds that run the three one after the other (in
# turn first), so that a machine whose speed drifts slows all three of a
# round alike. Needs cmake, a C++ compiler, Google Benchmark, ffmpeg,
# hyperfine and /usr/bin/time. SIZES (say "352x288:10000 1920x1080:200"),
# RUNS, ROUNDS and WORK override the defaults below.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-176x144:10000 352x288:10000 1920x1080:200}
runs=${RUNS:-10}
rounds=${ROUNDS:-11}
work=${WORK:-/dev/shm/yuvrgb-bench}
build=$PWD/build-bench

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

mkdir -p "$work"
trap 'rm -f "$work"/out-*.rgb' EXIT

# The clip of $frames frames of $width x $height, made once: $work/clip-WxH.{yuv,y,u,v}.
make_clip() {
  local clip=$1 size=$2 frames=$3 width=${2%x*} height=${2#*x}
  if [ ! -s "$clip.yuv" ] || [ "$(stat -c %s "$clip.yuv")" -ne $((frames * width * height * 3 / 2)) ]; then
    echo "Generating $frames frames of $size in $work"
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
      -pix_fmt yuv420p -f rawvideo "$clip.yuv"
    ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -i "$clip.yuv" \
      -filter_complex "extractplanes=y+u+v[y][u][v]" \
      -map "[y]" -f rawvideo "$clip.y" -map "[u]" -f rawvideo "$clip.u" -map "[v]" -f rawvideo "$clip.v"
  fi
}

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

bench_size() {
  local size=$1 frames=$2 width=${1%x*} height=${1#*x}
  local clip="$work/clip-$size"
  make_clip "$clip" "$size" "$frames"
  echo
  echo "== $frames frames of $size"

  floor="$build/bench/io_floor $clip $width $height $work/out-floor.rgb"
  yuvrgb="$build/src/yuvrgb -i $clip -o $work/out-yuvrgb.rgb -w $width -h $height"
  ffmpeg="ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s ${width}x${height} -i $clip.yuv -vf vflip -pix_fmt rgb24 -f rawvideo $work/out-ffmpeg.rgb"

  hyperfine --style basic --warmup 2 --runs "$runs" --prepare "rm -f $work/out-*.rgb" \
    --export-csv "$work/times.csv" \
    -n floor "$floor" -n yuvrgb "$yuvrgb > /dev/null" -n ffmpeg "$ffmpeg"

  peak_floor=$(peak "$floor")
  peak_yuvrgb=$(peak "$yuvrgb")
  peak_ffmpeg=$(peak "$ffmpeg")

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
}

for entry in $sizes; do
  bench_size "${entry%:*}" "${entry#*:}"
done
