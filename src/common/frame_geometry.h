// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>

// Sizes of one frame, derived once from the luminance width and height.
// run_conversion (and the command line before it) refuses any size whose
// rgb_bytes would not fit in 32 bits, so every count here is exact.
struct FrameGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t luma_bytes = 0;    // width * height
    int32_t chroma_bytes = 0;  // luma_bytes / 4, remainder dropped
    int32_t rgb_bytes = 0;     // 3 * luma_bytes
};

// True when 3 * width * height fits in a signed 32-bit integer.
inline bool frame_size_fits(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    // width * height fits in 64 bits for any two positive 32-bit sides;
    // three times it may not.
    return int64_t{width} * int64_t{height} <= INT32_MAX / 3;
}

// How the two chroma planes of a frame are stored; for even sizes both are
// one. Each sample serves a 2x2 block of luma samples.
enum class ChromaLayout {
    // Whole blocks only: rows of width / 2 samples in a plane of
    // luma_bytes / 4 bytes; an odd last row or column has no samples of its own.
    whole_blocks,
    // Partial blocks at an odd edge included, as ffmpeg and x264 store odd
    // sizes: ceil(width / 2) x ceil(height / 2) samples.
    rounded_up,
};

// One chroma plane: `width` samples a row, `rows` rows, in a plane of `bytes`.
struct ChromaSize {
    int32_t width = 0;
    int32_t rows = 0;
    int32_t bytes = 0;
};

// Requires frame_size_fits(width, height).
inline FrameGeometry frame_geometry(int32_t width, int32_t height) {
    FrameGeometry g;
    g.width = width;
    g.height = height;
    g.luma_bytes = width * height;
    g.chroma_bytes = g.luma_bytes / 4;
    g.rgb_bytes = 3 * g.luma_bytes;
    return g;
}

// Fits in 32 bits wherever frame_geometry does: ceil(w/2) * ceil(h/2) is at most luma_bytes.
inline ChromaSize chroma_size(const FrameGeometry& g, ChromaLayout layout) {
    if (layout == ChromaLayout::whole_blocks) return ChromaSize{g.width / 2, g.height / 2, g.chroma_bytes};
    const int32_t width = g.width / 2 + g.width % 2, rows = g.height / 2 + g.height % 2;
    return ChromaSize{width, rows, width * rows};
}
