#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whole runs on every conversion path this CPU offers, natively: the
# end-to-end tests run once per path, chosen by YUVRGB_PATH. The program
# itself names the paths it offers, in its answer to a name no table has.
# The tests labelled slow are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset test
cmake --build --preset test

answer=$(YUVRGB_PATH=none build-test/src/yuvrgb -i none -o none -w 2 -h 2 2>&1 >/dev/null || true)
paths=${answer#"yuvrgb: YUVRGB_PATH: this CPU offers "}
[ "$paths" != "$answer" ] || { echo "36-every-path: no list of paths in: $answer"; exit 1; }
for path in $paths; do
  echo "-- the $path path"
  YUVRGB_PATH=$path ctest --test-dir build-test/tests/e2e --label-exclude slow --output-on-failure -j 8
done
