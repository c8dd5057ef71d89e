#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "convert/pixel.h"

// The frame the converter must make, computed pixel by pixel from the
// reference converters: pixel (r, c) from its own Y sample and the chroma of
// block (min(r/2, h/2-1), min(c/2, w/2-1)), or neutral chroma when the frame
// has no whole block; rows bottom-up when flipped.
inline std::vector<uint8_t> expected_frame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h,
                                           bool studio, bool bgr, bool flip) {
    std::vector<uint8_t> rgb(3 * size_t(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            uint8_t cu = 128, cv = 128;
            if (w / 2 > 0 && h / 2 > 0) {
                const size_t i = size_t(std::min(r / 2, h / 2 - 1)) * (w / 2) + std::min(c / 2, w / 2 - 1);
                cu = u[i];
                cv = v[i];
            }
            std::array<uint8_t, 3> p;
            (studio ? yuv_to_rgb_studio : yuv_to_rgb_full)(y[size_t(r) * w + c], cu, cv, &p[0], &p[1], &p[2]);
            if (bgr) std::swap(p[0], p[2]);
            const int out_row = flip ? h - 1 - r : r;
            std::copy(p.begin(), p.end(), rgb.begin() + 3 * (size_t(out_row) * w + c));
        }
    }
    return rgb;
}
