#!/usr/bin/env bash
# The full-disk fault tests on a real small file system: a 1 MiB tmpfs,
# mounted here (CI runs as root) and handed to the tests by YUVRGB_SMALL_FS.
set -euo pipefail
cd "$(dirname "$0")/../.."
small_fs=$(mktemp -d)
cleanup() { umount "$small_fs" 2>/dev/null || true; rmdir "$small_fs"; }
trap cleanup EXIT
mount -t tmpfs -o size=1m tmpfs "$small_fs"
YUVRGB_SMALL_FS="$small_fs" ctest --preset default -R '^FullDisk\.' --no-tests=error
