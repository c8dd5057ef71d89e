#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# A newcomer's machine without GoogleTest: in a copy of the sources, with
# GoogleTest's headers and CMake package hidden in a private mount namespace,
# the quick start's sample command builds and converts the sample and the
# program installs; the test command stops at configure and names the package
# to install.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."

fail() {
  echo "15-without-gtest: $*"
  exit 1
}

if [ "${1:-}" != --hidden ]; then
  # Headers and CMake package of libgtest-dev and libgmock-dev, wherever they are.
  hidden=$(dpkg -L libgtest-dev libgmock-dev 2>/dev/null | grep -E '/include/(gtest|gmock)$|/cmake/GTest$' | sort -u)
  [ -n "$hidden" ] || fail "GoogleTest is not installed here, so there is nothing to hide"
  export YUVRGB_HIDDEN_GTEST="$hidden"
  exec unshare --mount --propagation private bash "$script" --hidden
fi

empty=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$work" "$empty"' EXIT
while read -r dir; do
  mount --bind "$empty" "$dir"
done <<<"$YUVRGB_HIDDEN_GTEST"

# What a fresh clone holds: the sources without build trees.
mkdir "$work/src"
tar --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
cd "$work/src"

echo "-- cmake --workflow --preset sample"
cmake --workflow --preset sample
rgb=build/sample/bars.rgb
[ "$(stat -c %s "$rgb")" -eq $((5 * 3 * 352 * 288)) ] || fail "$rgb is not 5 frames of 352x288 RGB24"
[ "$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 build/sample/bars.avi)" = 5 ] ||
  fail "build/sample/bars.avi does not play 5 frames"
grep -qx 'YUVRGB_TESTS:BOOL=OFF' build/CMakeCache.txt || fail "the sample build has the tests on"
[ ! -e build/tests ] || fail "the sample build configured the tests"

echo "-- cmake --install"
cmake --install build --prefix "$work/prefix"
"$work/prefix/bin/yuvrgb" -i build/sample/bars -o "$work/installed.rgb" -w 352 -h 288 >/dev/null
cmp "$work/installed.rgb" "$rgb" || fail "the installed program converts the sample differently"
gzip -dc "$work/prefix/share/man/man1/yuvrgb.1.gz" | cmp - docs/yuvrgb.1 || fail "the installed manual page is not docs/yuvrgb.1"

echo "-- cmake --workflow --preset test (must stop at configure)"
default_cache=$(sha256sum build/CMakeCache.txt)
status=0
cmake --workflow --preset test >"$work/test.out" 2>&1 || status=$?
cat "$work/test.out"
[ "$status" -ne 0 ] || fail "the test workflow passed without GoogleTest"
# CMake wraps the message; read it as one line.
tr -s ' \n' '  ' <"$work/test.out" | grep -q 'apt-get install libgtest-dev libgmock-dev' ||
  fail "the test workflow does not name the packages to install"
if grep -q 'Executing workflow step 2' "$work/test.out"; then fail "the test workflow went past configure"; fi

# The tests asked for in vain leave the default build as it was, and able to build the program.
[ "$(sha256sum build/CMakeCache.txt)" = "$default_cache" ] || fail "the failed test configure changed the default build"
echo "-- cmake --workflow --preset sample, after the failed test configure"
cmake --workflow --preset sample >/dev/null
echo "15-without-gtest: without GoogleTest the sample converts and installs; the tests stop at configure, naming libgtest-dev"
