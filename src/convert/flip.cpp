/*
 * Swaps rows pairwise from both ends inward.
 */
#include "convert/flip.h"

#include <algorithm>

void flip_rows(uint8_t* buffer, size_t row_bytes, size_t rows) {
    // Stopping at half keeps the swapped ranges disjoint.
    for (size_t r = 0; r < rows / 2; ++r) {
        uint8_t* top = buffer + r * row_bytes;
        std::swap_ranges(top, top + row_bytes, buffer + (rows - 1 - r) * row_bytes);
    }
}
