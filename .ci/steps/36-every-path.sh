#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whole runs on every conversion path this CPU offers, natively: the
# end-to-end tests run once per path, chosen by YUVRGB_PATH, for each path
# that tests/convert/print_paths names.
# The tests labelled slow are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset test
cmake --build --preset test

paths=$(build-test/tests/convert/print_paths | cut -f1)
[ -n "$paths" ] || { echo "36-every-path: print_paths named no path"; exit 1; }
for path in $paths; do
  echo "-- the $path path"
  YUVRGB_PATH=$path ctest --test-dir build-test/tests/e2e --label-exclude slow --output-on-failure -j 8
done
