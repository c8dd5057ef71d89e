// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// What an ended run's output must hold: exactly its first `frames` frames,
// whole; an AVI file finished for them, with headers and indexes that count
// them, as our reader and ffprobe read it.

#include <gtest/gtest.h>

#include <string>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "avi_players.h"
#include "clip.h"

inline void expect_frames_held(const std::string& output, const Clip& clip, int w, int h, int frames) {
    const std::vector<uint8_t> expected = model_frames(clip, w, h, w / 2, h / 2, frames);
    if (!output.ends_with(".avi")) {
        const std::vector<uint8_t> held = read_file(output);
        EXPECT_EQ(held.size(), expected.size());
        EXPECT_TRUE(held == expected) << output << ": not the frames expected";
        return;
    }
    const AviContents avi = expect_truthful_avi(output, avi_stored_rows(expected, w),
                                                avi_stored_row_bytes(w) * size_t(h), AviEnding::finished);
    EXPECT_EQ(avi.avih.total_frames, uint32_t(frames));
    EXPECT_EQ(avi.strh.length, uint32_t(frames));
    EXPECT_EQ(avi.dmlh_total_frames, uint32_t(frames));
    EXPECT_EQ(indexed_frames(avi).size(), size_t(frames));
    REQUIRE_PLAYER(ffmpeg_missing());
    std::map<std::string, std::string> probe = ffprobe_stream(output);
    EXPECT_EQ(probe["nb_frames"], std::to_string(frames)) << probe["error"];
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames)) << probe["error"];
}
