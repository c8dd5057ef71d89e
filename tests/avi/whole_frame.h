// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"

// Frame k handed to the writer whole, as the tests hold frames: height rows
// of 3 * width bytes, each filled out with zeros to the stored row length.
inline bool avi_write_frame(AviWriter& writer, const FrameGeometry& g, int64_t frame_number, const uint8_t* rgb) {
    const std::vector<uint8_t> stored = avi_stored_rows(std::vector<uint8_t>(rgb, rgb + g.rgb_bytes), g.width);
    return avi_begin_frame(writer, frame_number) && avi_write_rows(writer, stored.data(), stored.size()) &&
           avi_end_frame(writer);
}

// The writer of a file that the test expects to open, for `frames` frames
// or (std::nullopt) a count not known ahead.
inline AviWriterHandle opened_avi(const std::string& path, const FrameGeometry& g, uint32_t rate, uint32_t scale,
                                  std::optional<int64_t> frames, const AviSettings& settings) {
    AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, g, rate, scale, frames, settings);
    const Failure& failure = avi_failure(*writer);
    EXPECT_FALSE(has_failed(failure)) << failure.message << failure.reason;
    return writer;
}

inline AviWriterHandle opened_avi(const std::string& path, const FrameGeometry& g, uint32_t rate, uint32_t scale,
                                  std::optional<int64_t> frames, int64_t part_limit = avi_part_limit) {
    return opened_avi(path, g, rate, scale, frames, AviSettings{part_limit});
}
