// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <vector>

#include "support/frame_model.h"
#include "support/test_support.h"

// Three plane files of one clip, frames back to back.
struct Clip {
    std::vector<uint8_t> y, u, v;
};

inline void write_clip(const std::string& prefix, const Clip& clip) {
    write_file(prefix + ".y", clip.y);
    write_file(prefix + ".u", clip.u);
    write_file(prefix + ".v", clip.v);
}

inline Clip random_clip(int width, int height, int frames, uint32_t seed) {
    const size_t luma = size_t(width) * height;
    return {random_bytes(luma * frames, seed), random_bytes(luma / 4 * frames, seed + 1),
            random_bytes(luma / 4 * frames, seed + 2)};
}

// The number of frames a run reported, checking that its lines count 1, 2,
// ... of `total` (of no total where it is -1: a stream not counted ahead);
// -1 when they do not.
inline int reported_frames(const std::string& out, int total) {
    int done = 0;
    std::string expected;
    while (expected.size() < out.size()) {
        ++done;
        expected += "Frame " + std::to_string(done) + (total >= 0 ? " / " + std::to_string(total) : "") + "\n";
    }
    return expected == out ? done : -1;
}

// The first `frames` frames of a clip as the converter must make them, from
// the pixel model: chroma planes of chroma_width x chroma_rows samples a
// frame, in planes of `chroma_plane` bytes where that is given (whole blocks
// of an odd size: floor(width * height / 4)); the default switches are full
// range, RGB, flipped.
struct Switches {
    bool studio = false, bgr = false, flip = true;
};
inline std::vector<uint8_t> model_frames(const Clip& clip, int width, int height, int chroma_width, int chroma_rows,
                                         int frames, Switches s = {}, size_t chroma_plane = 0) {
    const size_t luma = size_t(width) * height;
    const size_t chroma = chroma_plane != 0 ? chroma_plane : size_t(chroma_width) * chroma_rows;
    std::vector<uint8_t> all;
    for (int k = 0; k < frames; ++k) {
        const std::vector<uint8_t> frame =
            expected_frame(YuvPlanes{&clip.y[k * luma], clip.u.data() + k * chroma, clip.v.data() + k * chroma, width,
                                     height, chroma_width, chroma_rows},
                           s.studio, s.bgr, s.flip);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}
