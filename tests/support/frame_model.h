// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/pixel.h"

// The frame the converter must make, computed pixel by pixel from the
// reference converters: pixel (r, c) from its own Y sample and chroma sample
// (min(r/2, chroma_rows-1), min(c/2, chroma_width-1)), or neutral chroma when
// the planes have no chroma samples; rows bottom-up when flipped.
inline std::vector<uint8_t> expected_frame(const YuvPlanes& p, bool studio, bool bgr, bool flip) {
    const int w = p.width, h = p.height;
    std::vector<uint8_t> rgb(3 * size_t(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            uint8_t cu = 128, cv = 128;
            if (p.chroma_width > 0 && p.chroma_rows > 0) {
                const size_t i =
                    size_t(std::min(r / 2, p.chroma_rows - 1)) * p.chroma_width + std::min(c / 2, p.chroma_width - 1);
                cu = p.u[i];
                cv = p.v[i];
            }
            std::array<uint8_t, 3> px;
            (studio ? yuv_to_rgb_studio : yuv_to_rgb_full)(p.y[size_t(r) * w + c], cu, cv, &px[0], &px[1], &px[2]);
            if (bgr) std::swap(px[0], px[2]);
            const int out_row = flip ? h - 1 - r : r;
            std::copy(px.begin(), px.end(), rgb.begin() + 3 * (size_t(out_row) * w + c));
        }
    }
    return rgb;
}

// The planes of a frame of whole blocks only, as the clips of most tests hold them.
inline YuvPlanes whole_block_planes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h) {
    return YuvPlanes{y, u, v, w, h, w / 2, h / 2};
}
