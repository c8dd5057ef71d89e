#pragma once

#include <string>
#include <vector>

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

inline std::string progress_lines(int frames) {
    std::string lines;
    for (int k = 1; k <= frames; ++k) lines += "Frame " + std::to_string(k) + " / " + std::to_string(frames) + "\n";
    return lines;
}
