// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>

// Whether `stride` walks `rows` rows of `row_bytes` bytes without
// overlapping them, within the address range that a pointer difference spans.
inline bool stride_fits(ptrdiff_t stride, int64_t row_bytes, int rows) {
    if (stride == PTRDIFF_MIN) return false;
    const ptrdiff_t magnitude = stride < 0 ? -stride : stride;
    return magnitude >= row_bytes && (rows == 1 || magnitude <= (PTRDIFF_MAX - row_bytes) / (rows - 1));
}
