// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/failure.h"
#include "common/output_file.h"

// The raw output: the stored rows of every frame back to back, no header, in
// the same steps as the AVI writer takes them. Each operation returns false
// once the output has failed; `failure` then holds the first failure.
struct RawOutput {
    OutputFile out;
    Failure failure;
    int64_t frame_bytes = 0;
    int64_t start = -1;  // where the first frame goes, where that can be told
    int64_t frames_written = 0;
};

bool raw_open(RawOutput& raw, const OutputTarget& target, int64_t frame_bytes);
bool raw_write_rows(RawOutput& raw, const uint8_t* rows, size_t bytes);
bool raw_end_frame(RawOutput& raw);
// True when the output is standard output and the failure was that its
// reader went away.
bool raw_reader_gone(const RawOutput& raw);
// A full disk may only show when the last bytes reach it.
bool raw_close(RawOutput& raw);
// After a failure: cuts the output back to its last whole frame where it can
// be cut (a regular file; a pipe keeps what it took) and closes it.
void raw_finish_after_failure(RawOutput& raw);
