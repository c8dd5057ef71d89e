#!/usr/bin/env bash
# The kernel benchmark pinned to one core, then, from the medians of that one
# run, every path's pixels per second beside libyuv's I420ToRGB24 with all its
# paths (libyuv) and with AVX2 masked off (no_avx2), and the ratios to both.
# libyuv has one matrix and one order: its figures divide all four variants.
# Needs the bench preset built with libyuv-dev installed. CPU (the core, 2 by
# default) and REPS (repetitions, 9) override the defaults; further arguments
# go to convert_bench (say --benchmark_filter=bands).
set -euo pipefail
cd "$(dirname "$0")/.."

cpu=${CPU:-2}
reps=${REPS:-9}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

taskset -c "$cpu" build-bench/bench/convert_bench --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv "$@" 2>/dev/null |
  awk -F, '
    $1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/")
      if (!(part[1] in seen)) { seen[part[1]] = 1; mode[++modes] = part[1] }
      if (part[2] == "libyuv_i420_to_rgb24") { libyuv[part[1], part[3]] = $7 / 1e9; next }
      row[part[1], ++rows[part[1]]] = part[2] " " part[3] " " $7 / 1e9
    }
    END {
      printf "%-20s %-11s %-15s %7s %9s %9s\n", "", "variant", "path", "Gpx/s", "/libyuv", "/no_avx2"
      for (m = 1; m <= modes; ++m) {
        all = libyuv[mode[m], "libyuv"]; narrow = libyuv[mode[m], "libyuv_no_avx2"]
        if (all) printf "%-20s %-11s %-15s %7.3f\n", mode[m], "libyuv", "all paths", all
        if (narrow) printf "%-20s %-11s %-15s %7.3f\n", mode[m], "libyuv", "no_avx2", narrow
        for (i = 1; i <= rows[mode[m]]; ++i) {
          split(row[mode[m], i], r, " ")
          printf "%-20s %-11s %-15s %7.3f %9s %9s\n", mode[m], r[1], r[2], r[3],
                 all ? sprintf("%.2f", r[3] / all) : "-", narrow ? sprintf("%.2f", r[3] / narrow) : "-"
        }
      }
    }'
