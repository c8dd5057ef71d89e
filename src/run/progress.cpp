// SPDX-License-Identifier: BSD-2-Clause
#include "run/progress.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "common/failure.h"
#include "common/file_io.h"

using Clock = std::chrono::steady_clock;

Progress start_progress(std::FILE* stream, int64_t frames, int64_t frame_bytes) {
    Progress p;
    p.stream = stream;
    p.frames = frames;
    p.line_end = frames >= 0 ? " / " + std::to_string(frames) + "\n" : "\n";
    p.every_line = frame_bytes >= every_line_bytes;
    p.leaves_at_once = stream == stderr || is_character_device(stream);
    p.may_wait = writes_may_wait(stream);
    p.flushed = Clock::now();
    return p;
}

static bool note_failure(Progress& p) {
    // Only the first error is kept. An errno of 0 still marks a failure, as only -1 means none.
    if (p.error < 0) p.error = errno;
    return false;
}

// Before lines leave: where they would wait for the reader, the wait comes
// after the headers.
static void before_lines_leave(Progress& p) {
    if (p.before_waiting && p.may_wait && would_wait_writing(p.stream)) p.before_waiting();
}

static bool send_held_back(Progress& p) {
    errno = 0;
    if (std::fflush(p.stream) != 0 || std::ferror(p.stream)) return note_failure(p);
    p.held = 0;
    p.flushed = Clock::now();
    return true;
}

bool flush_progress(Progress& p) {
    if (progress_failed(p)) return false;
    if (p.held > 0) before_lines_leave(p);
    return send_held_back(p);
}

bool report_progress(Progress& p, int64_t done) {
    if (progress_failed(p)) return false;
    // "Frame <done> / <frames>\n", put together without a format to parse.
    char line[64] = "Frame ";
    char* end = std::to_chars(line + 6, line + 32, done).ptr;
    end = std::copy(p.line_end.begin(), p.line_end.end(), end);
    const auto length = static_cast<size_t>(end - line);
    const bool send = p.every_line || Clock::now() - p.flushed >= flush_interval;
    // A line that does not fit: the C library sends its full block on its own.
    p.held += length;
    const bool block_leaves = p.held > held_back_bytes;
    if (block_leaves) p.held -= held_back_bytes;
    if (send || block_leaves || p.leaves_at_once) before_lines_leave(p);
    errno = 0;
    // A held-back block the C library sends on its own may fail here.
    if (std::fwrite(line, 1, length, p.stream) != length || std::ferror(p.stream)) return note_failure(p);
    return send ? send_held_back(p) : true;
}

std::string progress_failure_reason(const Progress& p) {
    return system_reason(p.stream == stderr ? "standard error" : "standard output", p.error);
}
