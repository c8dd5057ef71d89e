#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The kernel benchmark pinned to one core, then, from the medians of that one
# run, for each content every path's pixels per second beside libyuv's
# I420ToRGB24 on the same frame with all its paths (libyuv) and with AVX2
# masked off (no_avx2), the ratios to both, and the ratio to the same path's
# rate on random planes (/random: how far the content moves it). libyuv has
# one matrix and one order: its figures divide all four variants. The
# repetitions of all the benchmarks run in random order, so that the load of
# a shared machine falls on all of them alike. Needs the
# bench preset built with libyuv-dev installed. CPU (the core, 2 by default)
# and REPS (repetitions, 9) override the defaults; further arguments go to
# convert_bench (say --benchmark_filter=bands).
set -euo pipefail
cd "$(dirname "$0")/.."

cpu=${CPU:-2}
reps=${REPS:-9}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

# The rows come out in the order the benchmark lists them.
order=$(mktemp)
trap 'rm -f "$order"' EXIT
build-bench/bench/convert_bench --benchmark_list_tests "$@" 2>/dev/null >"$order"

taskset -c "$cpu" build-bench/bench/convert_bench --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv "$@" 2>/dev/null |
  awk -F, '
    # mode/content/variant/path
    FNR == NR {
      split($1, part, "/")
      key = part[1] "/" part[2]
      if (!(key in seen)) { seen[key] = 1; group[++groups] = key }
      if (part[3] != "libyuv_i420_to_rgb24") row[key, ++rows[key]] = part[3] " " part[4]
      mode[key] = part[1]
      next
    }
    $1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/")
      key = part[1] "/" part[2]
      if (part[3] == "libyuv_i420_to_rgb24") libyuv[key, part[4]] = $7 / 1e9
      else rate[key, part[3], part[4]] = $7 / 1e9
    }
    END {
      printf "%-34s %-11s %-10s %7s %8s %9s %8s\n", "", "variant", "path", "Gpx/s", "/libyuv", "/no_avx2", "/random"
      for (g = 1; g <= groups; ++g) {
        key = group[g]
        all = libyuv[key, "libyuv"]; narrow = libyuv[key, "libyuv_no_avx2"]
        if (all) printf "%-34s %-11s %-10s %7.3f\n", key, "libyuv", "all paths", all
        if (narrow) printf "%-34s %-11s %-10s %7.3f\n", key, "libyuv", "no_avx2", narrow
        for (i = 1; i <= rows[key]; ++i) {
          split(row[key, i], r, " ")
          x = rate[key, r[1], r[2]]; random = rate[mode[key] "/random", r[1], r[2]]
          if (!x) continue
          printf "%-34s %-11s %-10s %7.3f %8s %9s %8s\n", key, r[1], r[2], x,
                 all ? sprintf("%.2f", x / all) : "-", narrow ? sprintf("%.2f", x / narrow) : "-",
                 random ? sprintf("%.2f", x / random) : "-"
        }
      }
    }' "$order" -
