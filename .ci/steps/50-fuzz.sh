#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libFuzzer targets (clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for about a minute from its seed
# corpus. Any crash, sanitizer report, leak, timeout or broken invariant fails
# the step; the input that caused it is printed and kept in the artifact folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${YUVRGB_FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The run target's scratch folders go here too, also those of a crashed run.
export TMPDIR="$work"
for target in command_line run stream; do
  echo "-- fuzz_$target for ${seconds} s"
  mkdir -p "$work/$target" "$work/$target-artifacts"
  if ! build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/" \
      "$work/$target" "tests/fuzz/corpus/$target"; then
    for finding in "$work/$target-artifacts"/*; do
      [ -e "$finding" ] || continue
      echo "finding $(basename "$finding"), base64: $(base64 -w0 "$finding")"
    done
    exit 1
  fi
done
