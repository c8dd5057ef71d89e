// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/failure.h"
#include "common/output_file.h"

// The raw output: the stored rows of every frame back to back, no header, in
// the same steps as the AVI writer takes them. It needs no frame count. Each
// operation returns false once the output has failed; raw_failure then gives
// the first failure.

// The output's state, its own business: reached only through the functions below.
struct RawOutput;
// Closes the file where it is still open and frees the output.
struct RawOutputRelease {
    void operator()(RawOutput* raw) const;
};
using RawOutputHandle = std::unique_ptr<RawOutput, RawOutputRelease>;

// The message of an open that failed.
extern const char raw_open_failed[];

// Always returns an output; raw_failure tells whether it opened.
RawOutputHandle raw_open(const OutputTarget& target, int64_t frame_bytes);
bool raw_write_rows(RawOutput& raw, const uint8_t* rows, size_t bytes);
bool raw_end_frame(RawOutput& raw);
// True when the output is standard output and the failure was that its
// reader went away.
bool raw_reader_gone(const RawOutput& raw);
// A full disk may only show when the last bytes reach it.
bool raw_close(RawOutput& raw);
// The first failure; its message is empty while nothing has failed.
const Failure& raw_failure(const RawOutput& raw);
// After a failure: cuts the output back to its last whole frame where it can
// be cut (a regular file; a pipe keeps what it took) and closes it.
void raw_finish_after_failure(RawOutput& raw);
