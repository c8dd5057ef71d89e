// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "avi/avi_writer.h"
#include "common/failure.h"
#include "common/frame_geometry.h"
#include "common/output_file.h"
#include "run/raw_output.h"

enum class OutputMode { raw, avi };

// avi when the file's own name, the last component of the path, contains
// ".avi" or ".AVI"; raw otherwise.
OutputMode output_mode_of(const char* output_name);

// The message of an open of this kind of output that failed.
const char* output_open_failed(OutputMode mode);

// Bytes of one row as the output stores it: 3 * width, filled out to a
// multiple of 4 in an AVI bitmap.
size_t stored_row_bytes(OutputMode mode, int32_t width);

// The output of a run: one of the two, each behind its handle. Both take the
// frames in the same steps, so the run never asks which one it feeds; the
// functions below are the one place that does.
struct Output {
    std::variant<RawOutputHandle, AviWriterHandle> handle;
};

// output_open comes first, and always leaves a writer behind the handle,
// opened or failed. Each step returns false once the output has failed;
// output_failure then gives the first failure. `frame_count` is the count of frames the run
// announces, or std::nullopt where it is not known ahead (a stream from a
// pipe): the raw output needs none, and the AVI writer then plans its parts
// as the frames come (see avi_open).
bool output_open(Output& output, OutputMode mode, const OutputTarget& target, const FrameGeometry& geometry,
                 uint32_t video_rate, uint32_t video_scale, std::optional<int64_t> frame_count);
bool output_begin_frame(Output& output, int64_t frame_number);
bool output_write_rows(Output& output, const uint8_t* stored_rows, size_t bytes);
bool output_end_frame(Output& output);
bool output_close(Output& output);
// Brings what the output tells of its frames (an AVI file's headers) up to
// the frames that have ended, now; false once the output has failed.
bool output_update_headers(Output& output);
const Failure& output_failure(const Output& output);
// The output is standard output, and it failed because its reader went away
// (an AVI file never goes into a pipe).
bool output_reader_gone(const Output& output);
// After a failure: the output is cut back to its last whole frame and
// finished for the frames it holds, as far as the system lets it.
void output_finish_after_failure(Output& output);
