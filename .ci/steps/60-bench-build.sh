#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Keeps the benchmarks building: builds the bench preset, with libyuv for the
# comparison rows of the kernel benchmark, and runs the kernel benchmark once,
# briefly (its figures mean nothing on a CI machine).
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends libyuv-dev

cmake --preset bench
cmake --build --preset bench
# The list is read whole first: grep -q stops at the first match, and the
# benchmark, still writing, would die of SIGPIPE and fail the pipeline.
benchmarks=$(build-bench/bench/convert_bench --benchmark_list_tests)
grep -q libyuv_i420_to_rgb24 <<<"$benchmarks" ||
  { echo "60-bench-build: convert_bench was built without libyuv"; exit 1; }
build-bench/bench/convert_bench --benchmark_min_time=0.01 >/dev/null
