#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi/avi_writer.h"

// Frame k handed to the writer whole, as the tests hold frames: height rows
// of 3 * width bytes, each filled out with zeros to the stored row length.
inline bool avi_write_frame(AviWriter& writer, int64_t frame_number, const uint8_t* rgb) {
    const auto row = static_cast<size_t>(writer.stream.row_bytes);
    std::vector<uint8_t> stored(static_cast<size_t>(writer.stream.stored_row_bytes), 0);
    bool written = avi_begin_frame(writer, frame_number);
    for (int32_t r = 0; written && r < writer.stream.height; ++r) {
        std::copy_n(rgb + r * row, row, stored.begin());
        written = avi_write_rows(writer, stored.data(), stored.size());
    }
    return written && avi_end_frame(writer);
}

// The writer of a file that the test expects to open.
inline AviWriter opened_avi(const std::string& path, const FrameGeometry& g, uint32_t rate, uint32_t scale,
                            int64_t frames, int64_t part_limit = avi_part_limit) {
    AviWriter writer;
    EXPECT_TRUE(avi_open_with_part_limit(writer, OutputTarget{path.c_str()}, g, rate, scale, frames, part_limit))
        << writer.failure.message;
    return writer;
}
