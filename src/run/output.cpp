#include "run/output.h"

#include <cstring>

OutputMode output_mode_of(const char* output_name) {
    return std::strstr(output_name, ".avi") != nullptr || std::strstr(output_name, ".AVI") != nullptr
               ? OutputMode::avi
               : OutputMode::raw;
}

size_t stored_row_bytes(OutputMode mode, int32_t width) {
    return static_cast<size_t>(mode == OutputMode::avi ? avi_stored_row_bytes(width) : 3 * int64_t{width});
}

bool output_open(Output& output, OutputMode mode, const RunOptions& options, const FrameGeometry& geometry,
                 int64_t frame_count) {
    output.mode = mode;
    if (mode == OutputMode::raw) return raw_open(output.raw, options.output_name);
    return avi_open(output.avi, options.output_name, geometry, options.video_rate, options.video_scale, frame_count);
}

bool output_begin_frame(Output& output, int64_t frame_number) {
    return output.mode == OutputMode::raw ? output.raw.failure == nullptr : avi_begin_frame(output.avi, frame_number);
}

bool output_write_rows(Output& output, const uint8_t* stored_rows, size_t bytes) {
    return output.mode == OutputMode::raw ? raw_write_rows(output.raw, stored_rows, bytes)
                                          : avi_write_rows(output.avi, stored_rows, bytes);
}

bool output_end_frame(Output& output) {
    return output.mode == OutputMode::raw ? raw_end_frame(output.raw) : avi_end_frame(output.avi);
}

bool output_close(Output& output) {
    return output.mode == OutputMode::raw ? raw_close(output.raw) : avi_close(output.avi);
}

const char* output_failure(const Output& output) {
    return output.mode == OutputMode::raw ? output.raw.failure : output.avi.failure;
}
