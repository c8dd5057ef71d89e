// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The output of a conversion with guard bytes before its first row and after
// each row: a kernel that writes past the end of a row, or before its start,
// changes a guard byte, which guard_damage reports on every build (the
// emulated ones too, which have no address sanitizer).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GuardedRows {
    // More than the widest step of any path writes (192 bytes), so that even
    // a whole step too many lands in guard bytes.
    static constexpr size_t guard = 256;

    size_t row_bytes;
    size_t rows;
    std::vector<uint8_t> bytes;  // guard, then each row followed by its guard
};

// The guard bytes' values: a pattern a kernel is unlikely to write by chance.
inline uint8_t guard_byte(size_t i) { return static_cast<uint8_t>(0x5a + 37 * i); }

inline GuardedRows guarded_rows(size_t row_bytes, size_t rows) {
    GuardedRows g{row_bytes, rows, std::vector<uint8_t>(GuardedRows::guard + rows * (row_bytes + GuardedRows::guard))};
    for (size_t i = 0; i < g.bytes.size(); ++i) g.bytes[i] = guard_byte(i);
    return g;
}

inline ptrdiff_t guarded_stride(const GuardedRows& g) { return static_cast<ptrdiff_t>(g.row_bytes + GuardedRows::guard); }

inline uint8_t* guarded_row(GuardedRows& g, size_t r) {
    return g.bytes.data() + GuardedRows::guard + r * (g.row_bytes + GuardedRows::guard);
}

// Where the first changed guard byte lies, or "" where every guard byte is
// as it was filled.
inline std::string guard_damage(const GuardedRows& g) {
    char text[120];
    for (size_t i = 0; i < GuardedRows::guard; ++i) {
        if (g.bytes[i] == guard_byte(i)) continue;
        std::snprintf(text, sizeof text, "byte %zu before row 0 changed", GuardedRows::guard - i);
        return text;
    }
    const size_t stride = g.row_bytes + GuardedRows::guard;
    for (size_t r = 0; r < g.rows; ++r) {
        const size_t end = GuardedRows::guard + r * stride + g.row_bytes;
        for (size_t i = end; i < end + GuardedRows::guard; ++i) {
            if (g.bytes[i] == guard_byte(i)) continue;
            std::snprintf(text, sizeof text, "byte %zu past the end of row %zu changed", i - end + 1, r);
            return text;
        }
    }
    return "";
}

// The rows back to back, without their guards.
inline std::vector<uint8_t> guarded_contents(GuardedRows& g) {
    std::vector<uint8_t> rows;
    rows.reserve(g.rows * g.row_bytes);
    for (size_t r = 0; r < g.rows; ++r) rows.insert(rows.end(), guarded_row(g, r), guarded_row(g, r) + g.row_bytes);
    return rows;
}
