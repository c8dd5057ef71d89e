// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// The progress lines "Frame k / n" on the message stream, or "Frame k"
// where the count n is not known ahead (frames -1). Where that is not
// a terminal the C library holds lines back in blocks; here each line leaves
// as it is printed for frames of at least every_line_bytes, and the lines of
// smaller frames, for which a write a line would cost more than the frame,
// leave together at least every flush_interval. A line that cannot be
// written (a full disk, a reader gone) is a failure of the run.
constexpr int64_t every_line_bytes = int64_t{256} << 10;
constexpr std::chrono::milliseconds flush_interval{100};

struct Progress {
    std::FILE* stream = nullptr;
    int64_t frames = 0;
    bool every_line = true;
    std::chrono::steady_clock::time_point flushed;
    int error = -1;  // errno of the first failure; -1 while none
};

Progress start_progress(std::FILE* stream, int64_t frames, int64_t frame_bytes);
// Prints the line for `done` frames of all; false once a line has failed.
bool report_progress(Progress& progress, int64_t done);
// Sends what is held back; false once a line has failed.
bool flush_progress(Progress& progress);
inline bool progress_failed(const Progress& progress) { return progress.error >= 0; }
// "standard output: <the system's text>" of the first failure.
std::string progress_failure_reason(const Progress& progress);
