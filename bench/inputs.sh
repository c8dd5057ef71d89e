#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# What reading costs by input form: whole runs of the same 1080p frames from
# plane files, from one I420 file, from one YUV4MPEG2 file and from that file
# through a pipe (cat clip.y4m | yuvrgb -i -), in tmpfs. Each round runs the
# four one after the other (in turn first), so that a machine whose speed
# drifts slows all four of a round alike; prints the median wall time of
# each and the medians of the ratios to plane files within rounds. Needs
# cmake, a C++ compiler and ffmpeg. FRAMES, ROUNDS, WORK, CPU (the core to
# pin the runs to, with taskset) and CAT_CPU (the core for the pipe's cat,
# by default CPU's own: both sides of the pipe then share one core) override
# the defaults below.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${FRAMES:-100}
rounds=${ROUNDS:-15}
work=${WORK:-/dev/shm/yuvrgb-bench-inputs}
cpu=${CPU:-}
cat_cpu=${CAT_CPU:-}
width=1920
height=1080
build=$PWD/build-bench

cmake --preset bench >/dev/null
cmake --build --preset bench --target yuvrgb >/dev/null

mkdir -p "$work"
trap 'rm -f "$work/out.rgb"' EXIT
if [ ! -s "$work/clip.y4m" ]; then
  echo "Generating $frames frames of ${width}x${height} in $work"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=${width}x${height}:rate=25" -frames:v "$frames" \
    -pix_fmt yuv420p -f rawvideo "$work/clip.yuv"
  ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "${width}x${height}" -r 25 -i "$work/clip.yuv" \
    -f yuv4mpegpipe "$work/clip.y4m"
  ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "${width}x${height}" -i "$work/clip.yuv" \
    -filter_complex "extractplanes=y+u+v[y][u][v]" \
    -map "[y]" -f rawvideo "$work/clip.y" -map "[u]" -f rawvideo "$work/clip.u" -map "[v]" -f rawvideo "$work/clip.v"
fi

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
cat="cat"
[ -n "$cat_cpu" ] && cat="taskset -c $cat_cpu cat"
yuvrgb="$build/src/yuvrgb"
names=(planes i420 y4m pipe)
commands=(
  "exec $yuvrgb -i $work/clip -o $work/out.rgb -w $width -h $height"
  "exec $yuvrgb -i $work/clip.yuv -o $work/out.rgb -w $width -h $height"
  "exec $yuvrgb -i $work/clip.y4m -o $work/out.rgb"
  "$cat $work/clip.y4m | $yuvrgb -i - -o $work/out.rgb"
)

# Wall seconds of one run; the output removed first, as each run creates it.
seconds() {
  rm -f "$work/out.rgb"
  local start end
  start=$(date +%s%N)
  "${pin[@]}" sh -c "$1" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times ratios
for round in $(seq 0 "$rounds"); do
  declare -A this
  for n in 0 1 2 3; do
    k=$(( (n + round) % 4 ))
    this[$k]=$(seconds "${commands[$k]}")
  done
  [ "$round" -eq 0 ] && continue  # the warm-up
  for k in 0 1 2 3; do
    times[$k]+="${this[$k]} "
    ratios[$k]+="$(awk -v a="${this[$k]}" -v b="${this[0]}" 'BEGIN { printf "%.4f", a / b }') "
  done
done

echo "$frames frames of ${width}x${height}, $rounds rounds${cpu:+, pinned to CPU $cpu}${cat_cpu:+, cat to CPU $cat_cpu}: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
printf '%-8s %12s %16s\n' input "median (s)" "median ratio"
for k in 0 1 2 3; do
  printf '%-8s %12s %16s\n' "${names[$k]}" "$(tr ' ' '\n' <<<"${times[$k]}" | grep . | median)" \
    "$(tr ' ' '\n' <<<"${ratios[$k]}" | grep . | median)"
done
