#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The full-disk fault tests on a real small file system: a 1 MiB tmpfs,
# mounted here (CI runs as root) and handed to the tests by YUVRGB_SMALL_FS.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset test >/dev/null
cmake --build --preset test --target e2e_faults_test
small_fs=$(mktemp -d)
log=$(mktemp)
cleanup() {
  umount "$small_fs" 2>/dev/null || true
  rmdir "$small_fs"
  rm -f "$log"
}
trap cleanup EXIT
mount -t tmpfs -o size=1m tmpfs "$small_fs"
YUVRGB_SMALL_FS="$small_fs" build-test/tests/e2e/e2e_faults_test --gtest_filter='FullDisk.*' | tee "$log"
# A skipped case here means the small file system never reached it.
if grep -q '^\[  SKIPPED \]' "$log"; then
  echo "20-faults: a full-disk case was skipped"
  exit 1
fi
