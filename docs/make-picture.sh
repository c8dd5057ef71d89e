#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes docs/sample.png, the picture in the README: the first frame of the
# sample clip, converted by yuvrgb top row first (-noflip) and put into a PNG
# by ffmpeg, which only wraps our RGB24 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target yuvrgb yuvrgb_make_sample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build/tools/yuvrgb_make_sample "$work/bars" 352 288 1
build/src/yuvrgb -i "$work/bars" -o "$work/bars.rgb" -w 352 -h 288 -noflip
ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 352x288 -i "$work/bars.rgb" -frames:v 1 docs/sample.png
echo "Wrote docs/sample.png"
