#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The 32-bit Windows program: cross-compiled with mingw-w64, then under Wine
# its own kernel and reference tests (every path of its table against the
# reference over all 2^24 triples), and the end-to-end tests of the Linux
# build run it.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get -o DPkg::Lock::Timeout=900 update
apt-get -o DPkg::Lock::Timeout=900 install -y g++-mingw-w64-i686 wine wine32:i386 googletest

cmake --workflow --preset windows
# The Linux build whose end-to-end tests drive the .exe (made already by the test command).
cmake --preset test
cmake --build --preset test

# A prefix of our own. One Wine server and its services serve the whole run,
# started here with their output going nowhere: a test's wine process that had
# to start them would hand them the output pipe that the test reads to its end.
# The first start creates the prefix and takes a while; it installs no Mono
# and no Gecko, which a console program does not need.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-windows/wine"
mkdir -p "$WINEPREFIX"
wineserver --persistent </dev/null >/dev/null 2>&1
# The full-disk cases need a small file system that the Wine server sees too
# (a mount of the test's own namespace it would not): a 1 MiB tmpfs (CI runs
# as root).
small_fs=$(mktemp -d)
cleanup() {
  wineserver --kill
  umount "$small_fs" 2>/dev/null || true
  rmdir "$small_fs"
}
trap cleanup EXIT
mount -t tmpfs -o size=1m tmpfs "$small_fs"
export YUVRGB_SMALL_FS="$small_fs"
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; exit 1; }

# The tests of the 32-bit build, with GoogleTest built from /usr/src/googletest;
# the build lists each test program's tests by running it under Wine.
cmake --workflow --preset windows-tests

# Wine gives the program its own name as a DOS path: pass it in that form so
# that the usage texts name it the same way.
YUVRGB_PROGRAM="$(winepath --windows build-windows/src/yuvrgb.exe)"
export YUVRGB_PROGRAM
export YUVRGB_LAUNCHER=wine
# Wine reads the Linux names and arguments in the locale's encoding; the tests' are UTF-8.
export LC_ALL=C.UTF-8
# The tests defined in tests/e2e/ are those that only run the program.
ctest --test-dir build-test/tests/e2e --output-on-failure -j 8
