// SPDX-License-Identifier: BSD-2-Clause
#include "run/progress.h"

#include <cerrno>
#include <cinttypes>

#include "common/failure.h"

using Clock = std::chrono::steady_clock;

Progress start_progress(std::FILE* stream, int64_t frames, int64_t frame_bytes) {
    return Progress{stream, frames, frame_bytes >= every_line_bytes, Clock::now()};
}

static bool note_failure(Progress& p) {
    if (p.error < 0) p.error = errno;
    return false;
}

bool flush_progress(Progress& p) {
    if (progress_failed(p)) return false;
    errno = 0;
    if (std::fflush(p.stream) != 0 || std::ferror(p.stream)) return note_failure(p);
    p.flushed = Clock::now();
    return true;
}

bool report_progress(Progress& p, int64_t done) {
    if (progress_failed(p)) return false;
    errno = 0;
    // A held-back block the C library sends on its own may fail here.
    const int printed = p.frames >= 0 ? std::fprintf(p.stream, "Frame %" PRId64 " / %" PRId64 "\n", done, p.frames)
                                      : std::fprintf(p.stream, "Frame %" PRId64 "\n", done);
    if (printed < 0 || std::ferror(p.stream)) {
        return note_failure(p);
    }
    if (p.every_line || Clock::now() - p.flushed >= flush_interval) return flush_progress(p);
    return true;
}

std::string progress_failure_reason(const Progress& p) {
    return system_reason(p.stream == stderr ? "standard error" : "standard output", p.error);
}
