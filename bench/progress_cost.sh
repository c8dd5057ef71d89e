#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The cost of progress lines that leave as they are printed: bench/progress_bench.cpp
# pinned to one core (CPU, default 2), its repetitions (REPS, default 11)
# interleaved at random so that a drifting machine slows all alike. Prints,
# per frame size, the median time of a frame with its line held back and
# with its line sent, and the cost of sending a line into a file or a pipe
# (the medians of a line sent and a line held back, apart) as a share of a
# frame's time.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu=${CPU:-2}
reps=${REPS:-11}
cmake --preset bench >/dev/null
cmake --build --preset bench --target progress_bench >/dev/null

taskset -c "$cpu" build-bench/bench/progress_bench --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ {
      gsub(/"|_median/, "", $1); n = split($1, part, "/")
      if (n == 1) { line[part[1]] = $3; next }
      size = part[2] "x" part[3]; us[part[1], size] = $3
      if (!(size in seen)) { seen[size] = 1; order[++sizes] = size }
    }
    END {
      sent = line["line_sent"] - line["line_held_back"]
      piped = line["line_sent_to_pipe"] - line["line_held_back"]
      printf "a line held back %.3f us, sent to a file %.3f us, to a pipe %.3f us\n\n",
             line["line_held_back"], line["line_sent"], line["line_sent_to_pipe"]
      printf "%-10s %14s %14s %12s %12s\n", "frame", "held back", "each sent", "line (file)", "line (pipe)"
      for (i = 1; i <= sizes; ++i) {
        s = order[i]; h = us["held_back", s]; e = us["each_line_sent", s]
        printf "%-10s %11.2f us %11.2f us %11.2f%% %11.2f%%\n", s, h, e, 100 * sent / h, 100 * piped / h
      }
    }'
