#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Converts a few frames of 7680x4320 (or the size given) in raw and in AVI
# mode and reports each run's peak memory (from /usr/bin/time -v) next to the
# size of the four frame buffers, which is all the memory a run should need
# beyond the program itself.
#
#   bench/scale.sh [build-folder] [frames] [width] [height]   (default: build 3 7680 4320)
#
# Needs the default build (cmake --preset default && cmake --build --preset default)
# and the `time` package; writes about 1 GB in a temporary folder.
set -euo pipefail
build=${1:-build}
frames=${2:-3}
width=${3:-7680}
height=${4:-4320}
program="$build/src/yuvrgb"
make_sample="$build/tools/yuvrgb_make_sample"
for tool in "$program" "$make_sample" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_sample" "$work/clip" "$width" "$height" "$frames"

luma=$((width * height))
buffers=$((3 * luma + luma + 2 * (luma / 4)))
frame_bytes=$((3 * luma))
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
printf 'clip: %dx%d, %d frames; frame buffers %s MiB\n' "$width" "$height" "$frames" "$(mib "$buffers")"

for output in clip.rgb clip.avi; do
  status=0
  /usr/bin/time -v "$program" -i "$work/clip" -o "$work/$output" -w "$width" -h "$height" \
    >"$work/progress.txt" 2>"$work/time.txt" || status=$?
  [ "$status" -eq 0 ] || { echo "$output: status $status"; cat "$work/progress.txt"; exit 1; }
  peak_kib=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time.txt")
  elapsed=$(sed -n 's/^\s*Elapsed (wall clock) time.*: //p' "$work/time.txt")
  size=$(stat -c %s "$work/$output")
  [ "$(wc -l <"$work/progress.txt")" -eq "$frames" ] || { echo "$output: not every frame written"; exit 1; }
  [ "$size" -ge $((frames * frame_bytes)) ] || { echo "$output: output too short ($size bytes)"; exit 1; }
  ratio=$(awk -v p="$peak_kib" -v b="$buffers" 'BEGIN { printf "%.2f", p * 1024 / b }')
  printf '%-9s peak %s MiB (%s x the frame buffers), output %s MiB, %s wall\n' "$output" \
    "$(mib $((peak_kib * 1024)))" "$ratio" "$(mib "$size")" "$elapsed"
  rm -f "$work/$output"
done
