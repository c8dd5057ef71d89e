#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The ARM64 program: cross-compiled with g++-aarch64-linux-gnu and linked
# statically; its unit tests (the NEON kernel's test of every triple among
# them) run under qemu-aarch64-static, then the end-to-end tests of the
# Linux build run the ARM64 program through the emulator, as 30-windows.sh
# runs the .exe under Wine. The tests labelled slow are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update
apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends \
  g++-aarch64-linux-gnu qemu-user-static googletest

cmake --workflow --preset arm64
# The Linux build whose end-to-end tests drive the ARM64 program (made already by the test command).
cmake --preset test
cmake --build --preset test
YUVRGB_LAUNCHER=qemu-aarch64-static YUVRGB_PROGRAM="$PWD/build-arm64/src/yuvrgb" \
  ctest --test-dir build-test/tests/e2e --label-exclude slow --output-on-failure -j 8
