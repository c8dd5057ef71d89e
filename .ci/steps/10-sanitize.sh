#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The whole test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer;
# the build makes every report fatal.
set -euo pipefail
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --workflow --preset sanitize
