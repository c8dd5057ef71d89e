#!/usr/bin/env bash
# Keeps the benchmarks building: builds the bench preset and runs the kernel
# benchmark once, briefly (its figures mean nothing on a CI machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench
cmake --build --preset bench
build-bench/bench/convert_bench --benchmark_min_time=0.01 >/dev/null
