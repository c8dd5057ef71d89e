#pragma once

#include <cstdint>

// Sizes of one frame, derived once from the luminance width and height.
// The command line refuses any size whose rgb_bytes would not fit in 32 bits,
// so every count here is exact.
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
