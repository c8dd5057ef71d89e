#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes the picture in the README: the first frame of the sample clip,
# converted by yuvrgb top row first (-noflip) and put into a PNG by ffmpeg,
# which only wraps our RGB24 bytes. Runs from any folder; builds the program
# in build/ and works in build/picture/, which it leaves with sample.png.
# With a file name it copies the picture there too:
# docs/make-picture.sh docs/sample.png renews the README's own.
set -euo pipefail
copy_to=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target yuvrgb yuvrgb_make_sample
mkdir -p build/picture
cd build/picture

../tools/yuvrgb_make_sample bars 352 288 1
../src/yuvrgb -i bars -o bars.rgb -w 352 -h 288 -noflip
ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 352x288 -i bars.rgb -frames:v 1 sample.png
echo "Wrote $PWD/sample.png"
if [ -n "$copy_to" ]; then
  cp sample.png "$copy_to"
  echo "Copied it to $copy_to"
fi
