#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# One finished run of each output mode under Valgrind's memcheck, and one from a
# YUV4MPEG2 stream through a pipe: no invalid reads or writes, nothing definitely or
# indirectly lost at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
cmake --preset default >/dev/null
cmake --build --preset default --target yuvrgb yuvrgb_make_sample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 350 pixels a row: AVI rows are filled out to a multiple of 4 bytes, so the
# writer's padded frame buffer is exercised too.
"$build/tools/yuvrgb_make_sample" "$work/clip" 350 288 3
for output in clip.rgb clip.avi; do
  echo "-- valgrind: $output"
  status=0
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect \
    "$build/src/yuvrgb" -i "$work/clip" -o "$work/$output" -w 350 -h 288 >"$work/out.txt" || status=$?
  if [ "$status" -ne 0 ] || [ "$(cat "$work/out.txt")" != "$(printf 'Frame %d / 3\n' 1 2 3)" ]; then
    echo "status $status, output:"; cat "$work/out.txt"; exit 1
  fi
done
test "$(stat -c %s "$work/clip.rgb")" -eq $((3 * 350 * 288 * 3))

# The same frames as a YUV4MPEG2 stream through a pipe: the reader of one
# file or stream, its read-ahead and frame headers.
{
  printf 'YUV4MPEG2 W350 H288 F25:1 C420jpeg\n'
  for k in 0 1 2; do
    printf 'FRAME Ip\n'
    dd if="$work/clip.y" bs=100800 skip=$k count=1 status=none
    dd if="$work/clip.u" bs=25200 skip=$k count=1 status=none
    dd if="$work/clip.v" bs=25200 skip=$k count=1 status=none
  done
} >"$work/clip.y4m"
echo "-- valgrind: clip.y4m through a pipe"
status=0
cat "$work/clip.y4m" | valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect "$build/src/yuvrgb" -i - -o "$work/stream.rgb" >"$work/out.txt" || status=$?
if [ "$status" -ne 0 ] || [ "$(cat "$work/out.txt")" != "$(printf 'Frame %d\n' 1 2 3)" ]; then
  echo "status $status, output:"; cat "$work/out.txt"; exit 1
fi
cmp "$work/stream.rgb" "$work/clip.rgb"
