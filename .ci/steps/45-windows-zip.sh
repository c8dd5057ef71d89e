#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Windows zip in the Windows build directory, checks what it holds,
# and runs the unpacked yuvrgb.exe under Wine, as a Windows user would after
# unpacking it on a machine with nothing else installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "45-windows-zip: $*"
  exit 1
}


sources=$PWD
build=$PWD/build-windows
work=$(mktemp -d)
# The Wine server of the prefix below outlives the program by a few seconds
# and writes into the prefix meanwhile: the prefix is removed once it ended.
cleanup() {
  if [ -d "$work/wine" ] && command -v wineserver >/dev/null; then WINEPREFIX=$work/wine wineserver --wait || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --preset windows
cmake --build "$build" -j 8
rm -f "$build"/yuvrgb-*.zip
(cd "$build" && cpack -G ZIP)
zip=$(ls "$build"/yuvrgb-*.zip)
folder=$(basename "$zip" .zip)

cmake -E tar tf "$zip" | sort >"$work/listing"
printf '%s\n' "$folder/LICENSE.txt" "$folder/yuvrgb.exe" "$folder/yuvrgb.txt" >"$work/expected"
cmp -s "$work/listing" "$work/expected" || fail "the zip holds $(tr '\n' ' ' <"$work/listing")"

cd "$work"
cmake -E tar xf "$zip"
manual=$folder/yuvrgb.txt
grep -q $'^SYNOPSIS\r$' "$manual" || fail "yuvrgb.txt is no text manual with Windows line ends"
if grep -q $'[^\r]$' "$manual"; then fail "yuvrgb.txt has lines without a Windows line end"; fi
tr -d '\r' <"$folder/LICENSE.txt" | cmp - "$sources/LICENSE" || fail "LICENSE.txt is not LICENSE with Windows line ends"
if grep -q $'[^\r]$' "$folder/LICENSE.txt"; then fail "LICENSE.txt has lines without a Windows line end"; fi
# The version resource, which the file's properties show: the zip's version and the licence.
version=${folder#yuvrgb-}
version=${version%-win32}
strings -el "$folder/yuvrgb.exe" >resources.txt
grep -qx "$version" resources.txt || fail "yuvrgb.exe's version resource does not name version $version"
grep -q 'BSD-2-Clause' resources.txt || fail "yuvrgb.exe's version resource names no licence"

if ! command -v wine >/dev/null; then
  [ "${CI:-}" != true ] || fail "wine is not installed"
  echo "45-windows-zip: wine is not installed, yuvrgb.exe is not run"
  exit 0
fi
export WINEDEBUG=-all WINEPREFIX=$work/wine
status=0
wine "$folder/yuvrgb.exe" >usage.out 2>/dev/null </dev/null || status=$?
[ "$status" -eq 1 ] || fail "yuvrgb.exe without arguments ended with status $status, not 1"
[ "$(head -n 1 usage.out | tr -d '\r')" = "Required parameter missing or illegal." ] ||
  fail "yuvrgb.exe printed: $(head -n 3 usage.out)"
answer=$(wine "$folder/yuvrgb.exe" --version 2>/dev/null </dev/null | tr -d '\r')
[[ $answer =~ ^yuvrgb\ $version\ \([a-z0-9]+\)$ ]] || fail "yuvrgb.exe --version printed: $answer"
echo "45-windows-zip: $(basename "$zip") holds yuvrgb.exe, yuvrgb.txt and LICENSE.txt; the unpacked program runs ($answer)"
