// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The oracle of the flip: reverses the order of `rows` rows of `row_bytes`
// bytes in place; the bytes inside each row keep their order, and an odd
// middle row stays where it is. A run converts rows straight into their
// mirrored places instead, and the tests prove that against this.
inline void flip_rows(uint8_t* buffer, size_t row_bytes, size_t rows) {
    for (size_t r = 0; r < rows / 2; ++r) {
        uint8_t* top = buffer + r * row_bytes;
        std::swap_ranges(top, top + row_bytes, buffer + (rows - 1 - r) * row_bytes);
    }
}
