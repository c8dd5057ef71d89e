// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Where the exact decimal value of a component lies on a half, the doubles of
// the reference may round it either way. The vector kernels compute the
// decimals exactly in integers and read these tables, built once from the
// reference arithmetic, for the way the doubles go, in their vector code:
// no pixel goes through the reference.

#include <cstdint>

// R (from V) and B (from U) of the default matrix: the doubles settle the
// half the same way for every Y with that chroma sample. Bit (s & 7) of byte
// (s >> 3) is set where they round it down.
struct HalfwayDown {
    uint8_t red[32];
    uint8_t blue[32];
};

const HalfwayDown& halfway_down_table();

inline bool halfway_bit(const uint8_t* table, uint8_t sample) { return (table[sample >> 3] >> (sample & 7)) & 1; }

// HalfwayDown laid out for 16-byte table lookups (pshufb), which read only
// the low four bits of an index: byte l of `low` holds bit h of sample
// 16 h + l for h < 8, byte l of `high` bit h - 8 for h >= 8.
struct HalfwayColumns {
    uint8_t red_low[16], red_high[16], blue_low[16], blue_high[16];
};

const HalfwayColumns& halfway_columns();

// G of the default matrix: the doubles settle the halves of one chroma pair
// the same way for every Y. 1000 G + 500 on a half is a multiple of 1000,
// so of 4, and with 1164, 392 and 1000 all multiples of 4 so must V be: one
// bit per pair (U, V / 4), 2 KB that stay in the first-level cache. Bit
// V / 4 of row U is set where they round the pair's halves down (not where
// no Y puts the pair on a half). The table is built at compile time, so
// that the kernels read it with no call, around which the compiler would
// save every vector register.
struct FullGreenDown {
    uint64_t rows[256];
};

extern const FullGreenDown full_green_down_table;

inline bool full_green_rounds_down(uint8_t u, uint8_t v) { return (full_green_down_table.rows[u] >> (v >> 2)) & 1; }

// G of the studio matrix: a chroma pair puts G on a half for every Y or for
// none, and given U at most one V does it. Where the doubles round such a
// half down, they do so for the results up to a power of two and round the
// larger ones up (their error is then below half the larger results' last
// bit): 25 chroma pairs round down, at results up to 4, 32, 64 or 128.
// They are kept by U in 32 slots, slot studio_green_slot(U), collision-free:
// key[slot] is U and limit[slot] one more than the largest result that rounds
// down; key 0 and limit 0 elsewhere, which no result below 0 turns wrong.
struct StudioGreenLimits {
    uint8_t key[32];
    uint8_t limit[32];
};

constexpr uint16_t studio_green_slot_multiplier = 15549;
constexpr int studio_green_slot(int u) { return static_cast<uint16_t>(u * studio_green_slot_multiplier) >> 11; }

const StudioGreenLimits& studio_green_limits();
