#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# What it costs to keep an AVI's headers on disk up to date as frames land:
# bench/avi_updates_bench.cpp, which sets the writer's update cadence itself
# (every quarter second as the program does, after every frame, only at the
# end), pinned to one core (CPU, default 13), its repetitions (REPS, default
# 11) interleaved at random so that a drifting machine slows all alike.
# Prints, for the writer alone and for frames converted and written as a
# run does, per frame size, the median CPU time of a frame (user and system,
# so that on a shared core the time lost to other processes stays out) at
# each cadence and the extra time of the quarter-second updates over the
# end-only writer, as a share of it (the target for whole runs is at most 1%).
#
#   bench/avi_updates.sh
#
# Builds build-bench (the bench preset; needs Google Benchmark); the files
# go to /dev/shm, so that the disk does not set the pace.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu=${CPU:-13}
reps=${REPS:-11}
cmake --preset bench >/dev/null
cmake --build --preset bench --target avi_updates_bench >/dev/null

taskset -c "$cpu" build-bench/bench/avi_updates_bench --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ {
      gsub(/"|_median/, "", $1); split($1, part, "/")
      rows[part[1], part[2]] = $4; unit = $5
      if (!(part[1] in seen)) { seen[part[1]] = 1; order[++n] = part[1] }
    }
    END {
      printf "%-14s %16s %16s %16s %12s\n", "frames", "quarter second", "every frame", "end only", "updates"
      fflush()
      for (i = 1; i <= n; ++i) {
        b = order[i]; q = rows[b, 0]; e = rows[b, 1]; o = rows[b, 2]
        printf "%-14s %13.3f %s %13.3f %s %13.3f %s %11.2f%%\n", b, q, unit, e, unit, o, unit, 100 * (q - o) / o | "sort"
      }
    }'
