#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The whole program on the narrower x86 paths: qemu-x86_64-static emulates a
# CPU without AVX2 (Nehalem: SSE4.2) and one with SSE2 only (qemu64), neither
# with AVX-512. Under
# each model the kernel tests show which paths the program can take there
# (those the model lacks are skipped, and an instruction beyond the model in
# a kernel it has would fault), then the end-to-end tests run the release
# program through the emulator. The tests labelled slow are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update
apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends qemu-user-static

cmake --preset test
cmake --build --preset test

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# model, the fastest path it has, the CPU features of the paths it lacks
run_model() {
  local cpu=$1 path=$2
  shift 2
  echo "-- $cpu: the $path path"
  # qemu-user shows the host's /proc/cpuinfo, which lists what the model
  # hides: the tests' CI check that a listed feature is used does not apply.
  env -u CI qemu-x86_64-static -cpu "$cpu" build-test/tests/convert/convert_paths_test \
    --gtest_filter="ConvertPaths.*:Paths/*$path*:Paths/*avx512*:Paths/*avx2*:Paths/*sse41*" | tee "$log"
  for feature in "$@"; do
    grep -q "this CPU has no $feature for" "$log" || { echo "34-x86-models: $cpu did not hide $feature"; exit 1; }
  done
  QEMU_CPU=$cpu YUVRGB_LAUNCHER=qemu-x86_64-static \
    ctest --test-dir build-test/tests/e2e --label-exclude slow --output-on-failure -j 8
}

run_model Nehalem sse41 avx2 avx512vbmi
run_model qemu64 sse2 sse4.1 avx2 avx512vbmi
