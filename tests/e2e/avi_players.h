// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Independent AVI readers as test clients: ffprobe, ffmpeg and GStreamer.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Empty when the player can run here, else what it lacks.
std::string ffmpeg_missing();     // ffmpeg and ffprobe
std::string gstreamer_missing();  // gst-launch-1.0 with avidemux and videoconvert

// A missing player skips the test locally; under CI=true, where every player
// is installed, it fails it.
bool running_in_ci();
#define REQUIRE_PLAYER(missing_text)                                                   \
    do {                                                                               \
        const std::string missing_ = (missing_text);                                   \
        if (!missing_.empty()) {                                                       \
            if (running_in_ci()) FAIL() << "player missing under CI: " << missing_;    \
            GTEST_SKIP() << "player missing, check skipped: " << missing_;             \
        }                                                                              \
    } while (0)

// ffprobe's view of the first video stream, counting its frames by reading
// them: codec_name, width, height, pix_fmt, r_frame_rate, nb_read_frames, ...
std::map<std::string, std::string> ffprobe_stream(const std::string& avi);

// Every frame ffmpeg decodes, as bgr24 rows top row first, no padding.
std::vector<uint8_t> ffmpeg_frames(const std::string& avi, const std::vector<std::string>& output_options = {});

struct PlayerOutput {
    int status = -1;
    std::vector<uint8_t> bytes;  // rows of round_up_4(3 * width) bytes, as GStreamer lays out BGR
    std::string messages;
};
// filesrc ! avidemux ! videoconvert ! video/x-raw,format=BGR ! filesink
PlayerOutput gstreamer_frames(const std::string& avi, const std::string& sink_path);

// Rows of `stride` bytes, of which the first 3 * width count, as rows of
// exactly 3 * width bytes.
std::vector<uint8_t> without_row_padding(const std::vector<uint8_t>& rows, int width, size_t stride);

// Reverses the row order inside each frame: a bottom-up frame as a viewer shows it.
std::vector<uint8_t> rows_reversed(const std::vector<uint8_t>& frames, int width, int height);
