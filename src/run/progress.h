// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The progress lines "Frame k / n" on the message stream, or "Frame k"
// where the count n is not known ahead (frames -1). Where that is not
// a terminal the C library holds lines back in blocks; here each line leaves
// as it is printed for frames of at least every_line_bytes, and the lines of
// smaller frames, for which a write a line would cost more than the frame,
// leave together at least every flush_interval, or in the blocks of
// held_back_bytes that the C library sends on its own (its buffer for a pipe
// or a file: BUFSIZ, or the block size where that is smaller). A line that
// cannot be written (a full disk, a reader gone) is a failure of the run.
constexpr int64_t every_line_bytes = int64_t{256} << 10;
constexpr std::chrono::milliseconds flush_interval{100};
constexpr size_t held_back_bytes = 4096;

struct Progress {
    std::FILE* stream = nullptr;
    int64_t frames = 0;
    std::string line_end;  // " / <frames>\n", or "\n" where the count is not known
    bool every_line = true;
    // The C library sends each line as it is printed: standard error, or a terminal.
    bool leaves_at_once = false;
    // The stream may make a write wait for its reader: a pipe, socket or terminal.
    bool may_wait = false;
    std::chrono::steady_clock::time_point flushed;
    size_t held = 0;  // bytes held back by the C library, as far as it can be told
    int error = -1;   // errno of the first failure; -1 while none
    // Called before lines leave that would have to wait for the stream's
    // reader, who may never read on: the output's headers are brought up to
    // date first, so that a run killed while it waits leaves them counting
    // every frame written. May be empty.
    std::function<void()> before_waiting;
};

Progress start_progress(std::FILE* stream, int64_t frames, int64_t frame_bytes);
// Prints the line for `done` frames of all; false once a line has failed.
bool report_progress(Progress& progress, int64_t done);
// Sends what is held back; false once a line has failed.
bool flush_progress(Progress& progress);
inline bool progress_failed(const Progress& progress) { return progress.error >= 0; }
// "standard output: <the system's text>" of the first failure.
std::string progress_failure_reason(const Progress& progress);
