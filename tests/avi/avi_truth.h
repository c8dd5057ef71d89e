// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The check that an AVI file tells the truth about itself, shared by the
// writer's tests and the end-to-end tests of failed and interrupted runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "avi/avi_reader.h"

// Rows of 3 * width bytes as an AVI bitmap stores them: each filled out with
// zeros to a multiple of 4 bytes.
inline std::vector<uint8_t> avi_stored_rows(const std::vector<uint8_t>& rows, int width) {
    const size_t row = 3 * static_cast<size_t>(width), stored = (row + 3) / 4 * 4;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < rows.size(); at += row) {
        out.insert(out.end(), rows.begin() + static_cast<ptrdiff_t>(at),
                   rows.begin() + static_cast<ptrdiff_t>(std::min(at + row, rows.size())));
        out.resize(out.size() + stored - row, 0);
    }
    return out;
}

// How a file ended: finished, with every part indexed; cut short, where the
// last part may have been left unindexed for want of room (and the header
// then shows no index, so that readers walk the file); or killed, where
// the headers may lag behind the file, but never claim more than it holds.
enum class AviEnding { finished, cut_short, killed };

// A file that tells the truth: the reader finds no fault (so its headers
// count, and its indexes list, no frame that its movi lists lack), and
// those frames are `stored`, frame_bytes each, back to back: all of them,
// or, where the file was killed, the first of them. Unless killed, the
// headers lag behind in nothing. Returns what the reader found.
inline AviContents expect_truthful_avi(const std::string& path, const std::vector<uint8_t>& stored,
                                       size_t frame_bytes, AviEnding ending) {
    const AviContents avi = read_avi(path);
    std::string problems, lags;
    for (const std::string& p : avi.problems) problems += "\n  " + p;
    for (const std::string& l : avi.lags) lags += "\n  " + l;
    EXPECT_TRUE(avi.problems.empty()) << path << ": " << outline(avi.top) << problems;
    if (ending != AviEnding::killed) {
        EXPECT_TRUE(avi.lags.empty()) << path << ": " << outline(avi.top) << lags;
    }
    if (ending == AviEnding::finished) {
        EXPECT_EQ(avi.super_index.size(), avi.top.size()) << path << ": a part without its index";
        EXPECT_TRUE(avi.has_legacy_index) << path << ": no idx1";
    }
    const std::vector<FrameRef> frames = frames_present(avi);
    if (ending == AviEnding::killed) {
        EXPECT_LE(frames.size() * frame_bytes, stored.size()) << path << ": frames held";
    } else {
        EXPECT_EQ(frames.size() * frame_bytes, stored.size()) << path << ": frames held";
    }
    // The files of these tests are small enough to read whole.
    const std::vector<uint8_t> file = read_bytes_at(path, 0, static_cast<uint32_t>(avi.file_size));
    for (size_t k = 0; k < frames.size() && (k + 1) * frame_bytes <= stored.size(); ++k) {
        const auto held = file.begin() + frames[k].data_at;
        const auto from = stored.begin() + static_cast<ptrdiff_t>(k * frame_bytes);
        if (frames[k].size != frame_bytes || !std::equal(from, from + static_cast<ptrdiff_t>(frame_bytes), held)) {
            ADD_FAILURE() << path << ": frame " << k << " is not the frame expected";
            break;
        }
    }
    return avi;
}
