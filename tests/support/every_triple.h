// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// A frame that holds every (Y, U, V) triple once: `width` x 2^24 / width
// pixels of whole 2x2 blocks, row by row. Block b has U = b >> 14,
// V = (b >> 6) & 255 and the four luma samples 4 (b & 63) + 0 .. 3 (top
// left, top right, bottom left, bottom right).

#include <cstddef>
#include <cstdint>
#include <vector>

struct TripleFrame {
    int width, height;
    std::vector<uint8_t> y, u, v;
};

inline TripleFrame every_triple(int width) {
    TripleFrame f{width, (1 << 24) / width, {}, {}, {}};
    f.y.resize(size_t{1} << 24);
    f.u.resize(f.y.size() / 4);
    f.v.resize(f.y.size() / 4);
    const size_t blocks_per_row = static_cast<size_t>(width) / 2;
    for (size_t b = 0; b < f.u.size(); ++b) {
        f.u[b] = static_cast<uint8_t>(b >> 14);
        f.v[b] = static_cast<uint8_t>(b >> 6);
        const size_t top = 2 * (b / blocks_per_row) * width + 2 * (b % blocks_per_row);
        const uint8_t y = static_cast<uint8_t>(4 * (b & 63));
        f.y[top] = y;
        f.y[top + 1] = static_cast<uint8_t>(y + 1);
        f.y[top + width] = static_cast<uint8_t>(y + 2);
        f.y[top + width + 1] = static_cast<uint8_t>(y + 3);
    }
    return f;
}
