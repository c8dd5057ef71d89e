// SPDX-License-Identifier: BSD-2-Clause
#include "run/output.h"

#include <cstring>

// Only the file's own name counts: a folder named "holiday.avi.files" does
// not make its files AVI files.
static const char* file_name_of(const char* path) {
    const char* name = path;
    // Each separator moves the start past itself, so the last one wins: "a/b.avi/clip" gives
    // "clip". A path that ends in a separator gives an empty name, which counts as raw.
    for (const char* c = path; *c != '\0'; ++c) {
#ifdef _WIN32
        if (*c == '\\' || *c == ':') name = c + 1;
#endif
        if (*c == '/') name = c + 1;
    }
    return name;
}

OutputMode output_mode_of(const char* output_name) {
    const char* name = file_name_of(output_name);
    // The match may sit anywhere in the name: "clip.avi.bak" is avi, but "clip.Avi" is raw.
    return std::strstr(name, ".avi") != nullptr || std::strstr(name, ".AVI") != nullptr ? OutputMode::avi
                                                                                        : OutputMode::raw;
}

size_t stored_row_bytes(OutputMode mode, int32_t width) {
    // Widened before the multiplication, so that 3 * width cannot overflow 32 bits.
    return static_cast<size_t>(mode == OutputMode::avi ? avi_stored_row_bytes(width) : 3 * int64_t{width});
}

// A build without updates, whose AVI headers count the frames only when the
// file is finished, exists only to measure what the updates cost.
#ifdef YUVRGB_AVI_HEADERS_AT_THE_END_ONLY
static const AviSettings avi_settings{avi_part_limit, std::nullopt};
#else
static const AviSettings avi_settings{};
#endif

bool output_open(Output& output, OutputMode mode, const OutputTarget& target, const FrameGeometry& geometry,
                 uint32_t video_rate, uint32_t video_scale, int64_t frame_count) {
    // Set before either open: every later step picks its writer by it, also output_failure after a
    // failed open.
    output.mode = mode;
    if (mode == OutputMode::raw) return raw_open(output.raw, target, geometry.rgb_bytes);
    output.avi = avi_open(target, geometry, video_rate, video_scale, frame_count, avi_settings);
    return !has_failed(avi_failure(*output.avi));
}

bool output_begin_frame(Output& output, int64_t frame_number) {
    // A raw frame needs nothing written ahead of its rows, so this only reports an earlier
    // failure.
    return output.mode == OutputMode::raw ? !has_failed(output.raw.failure)
                                          : avi_begin_frame(*output.avi, frame_number);
}

bool output_write_rows(Output& output, const uint8_t* stored_rows, size_t bytes) {
    return output.mode == OutputMode::raw ? raw_write_rows(output.raw, stored_rows, bytes)
                                          : avi_write_rows(*output.avi, stored_rows, bytes);
}

bool output_end_frame(Output& output) {
    // For raw output this counts the frame as whole, and the count decides where a failed output
    // is cut: with 2 frames of 300 bytes ended, 600 bytes after the start.
    return output.mode == OutputMode::raw ? raw_end_frame(output.raw) : avi_end_frame(*output.avi);
}

bool output_close(Output& output) {
    return output.mode == OutputMode::raw ? raw_close(output.raw) : avi_close(*output.avi);
}

const Failure& output_failure(const Output& output) {
    return output.mode == OutputMode::raw ? output.raw.failure : avi_failure(*output.avi);
}

bool output_reader_gone(const Output& output) { return output.mode == OutputMode::raw && raw_reader_gone(output.raw); }

void output_finish_after_failure(Output& output) {
    // Call output_reader_gone before this, since it reads the state of the raw file that is closed
    // here. The raw failure itself stays readable afterwards.
    output.mode == OutputMode::raw ? raw_finish_after_failure(output.raw) : avi_finish_after_failure(*output.avi);
}
