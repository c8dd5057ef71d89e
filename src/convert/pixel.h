// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>

// The reference pixel converters. Every product and sum is rounded to double
// on its own, in the order written (the build forbids contraction into fused
// multiply-adds), so halfway cases come out exactly as IEEE doubles decide.

constexpr uint8_t round_and_clamp(double x) {
    // |x| stays below 1000 for 8-bit samples, so the truncation cannot overflow.
    const int n = static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
    return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
}

// Stretches the video range of the samples to RGB 0..255.
constexpr void yuv_to_rgb_full(uint8_t y, uint8_t u, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b) {
    const double yd = (y - 16) * 1.164;
    *r = round_and_clamp(yd + (v - 128) * 1.596);
    *g = round_and_clamp((yd - (v - 128) * 0.813) - (u - 128) * 0.392);
    *b = round_and_clamp(yd + (u - 128) * 2.017);
}

// Keeps the luminance scale, so grey levels keep their 16..235 range.
constexpr void yuv_to_rgb_studio(uint8_t y, uint8_t u, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b) {
    const double dr = (v - 128) * 1.371;
    const double dg = (v - 128) * (-0.698) - (u - 128) * 0.336;
    const double db = (u - 128) * 1.732;
    *r = round_and_clamp(y + dr);
    *g = round_and_clamp(y + dg);
    *b = round_and_clamp(y + db);
}
