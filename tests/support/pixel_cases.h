// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Known pixels of both matrices, shared by the reference converters' tests
// and the end-to-end test of the built program (the only check of the
// arithmetic of a cross-built program): halfway cases whose bytes depend on
// exact double rounding, clamping at both ends, and plain values.

#include <array>
#include <cstdint>
#include <vector>

struct PixelCase {
    uint8_t y, u, v;
    std::array<int, 3> rgb;  // R, G, B
};

inline const std::vector<PixelCase>& full_range_cases() {
    static const std::vector<PixelCase> cases = {
        {16, 128, 128, {0, 0, 0}},
        {235, 128, 128, {255, 255, 255}},  // 254.916 rounds up
        {126, 128, 128, {128, 128, 128}},
        {0, 128, 128, {0, 0, 0}},
        {255, 128, 128, {255, 255, 255}},
        {100, 128, 200, {213, 39, 98}},
        {200, 50, 128, {214, 245, 57}},
        {128, 0, 0, {0, 255, 0}},
        // Halfway in decimals, decided by the double arithmetic:
        {21, 168, 128, {6, 0, 86}},      // B is 86.49999999999999
        {31, 128, 118, {1, 26, 17}},     // R is 1.4999999999999964
        {121, 128, 58, {11, 179, 122}},  // R is exactly 10.5: fused or x87 arithmetic gives 10
        {0, 128, 197, {92, 0, 0}},       // R is 91.50000000000001
    };
    return cases;
}

inline const std::vector<PixelCase>& studio_range_cases() {
    static const std::vector<PixelCase> cases = {
        {16, 128, 128, {16, 16, 16}},
        {235, 128, 128, {235, 235, 235}},
        {100, 128, 200, {199, 50, 100}},
        {200, 50, 128, {200, 226, 65}},
        {128, 0, 0, {0, 255, 0}},
        {0, 124, 6, {0, 86, 0}},    // G is just below 86.5
        {0, 155, 14, {0, 70, 47}},  // G is just below 70.5
    };
    return cases;
}
