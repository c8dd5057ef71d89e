// SPDX-License-Identifier: BSD-2-Clause
#include "run/raw_output.h"

#include <cerrno>

#include "common/first_failure.h"

struct RawOutput {
    OutputFile out;
    Failure failure;
    int64_t frame_bytes = 0;
    int64_t start = -1;  // where the first frame goes, where that can be told
    int64_t frames_written = 0;
};

void RawOutputRelease::operator()(RawOutput* raw) const { delete raw; }

namespace {

const char write_failed[] = "Error. fwrite failed.\n";

bool done(RawOutput& raw, const char* message) { return step_succeeded(raw.failure, raw.out, message); }

// Where the first frame goes in a file: its position, but the end of a file
// opened for appending (a standard output redirected with >>), where every
// write goes whatever the position says. -1 where that cannot be told.
int64_t start_of_frames(std::FILE* stream) {
    if (is_regular_file(stream) && !can_write_back(stream) && !seek_to_end(stream)) return -1;
    return position_of(stream);
}

}  // namespace

const char raw_open_failed[] = "Error. Output file could not be opened.\n";

RawOutputHandle raw_open(const OutputTarget& target, int64_t frame_bytes) {
    RawOutputHandle raw(new RawOutput);
    raw->out = open_output_file(target);
    raw->frame_bytes = frame_bytes;
    if (raw->out.stream != nullptr) raw->start = start_of_frames(raw->out.stream);
    done(*raw, raw_open_failed);
    return raw;
}

bool raw_write_rows(RawOutput& raw, const uint8_t* rows, size_t bytes) {
    write_bytes(raw.out, rows, bytes);
    return done(raw, write_failed);
}

bool raw_end_frame(RawOutput& raw) {
    if (has_failed(raw.failure)) return false;
    ++raw.frames_written;
    return true;
}

bool raw_reader_gone(const RawOutput& raw) {
    return raw.out.failed && raw.out.error == EPIPE && raw.out.owned == nullptr;
}

bool raw_close(RawOutput& raw) {
    if (has_failed(raw.failure)) return false;
    close_output_file(raw.out);
    return done(raw, write_failed);
}

const Failure& raw_failure(const RawOutput& raw) { return raw.failure; }

void raw_finish_after_failure(RawOutput& raw) {
    if (raw.start >= 0) cut_output_back(raw.out, raw.start + raw.frames_written * raw.frame_bytes);
    close_output_file(raw.out);
}
