#pragma once

// Where the exact decimal value of a component lies on a half, the doubles of
// the reference may round it either way. The vector kernels compute the
// decimals exactly in integers and read these tables, built once from the
// reference arithmetic, for the way the doubles go.

#include <cstdint>

// R (from V) and B (from U) of the default matrix: the doubles settle the
// half the same way for every Y with that chroma sample. Bit (s & 7) of byte
// (s >> 3) is set where they round it down.
struct HalfwayDown {
    uint8_t red[32];
    uint8_t blue[32];
};

// Where G lies on a half, the fast kernels first take the half rounded up
// and clamped; these tables set a bit where the doubles give one less.
// Default matrix: the doubles settle the halves of one chroma pair the same
// way for every Y; bit (v & 7) of byte 32 u + (v >> 3). Studio matrix: a
// chroma pair puts G on a half for every Y or for none, and there the doubles
// depend on Y; but given Y and U at most one V does it, so bit (u & 7) of
// byte 32 y + (u >> 3).
struct GreenHalfwayDown {
    uint8_t full[8192];
    uint8_t studio[8192];
};

const HalfwayDown& halfway_down();
const GreenHalfwayDown& green_halfway_down();

inline int table_bit(const uint8_t* table, uint8_t row, uint8_t column) {
    return (table[32 * row + (column >> 3)] >> (column & 7)) & 1;
}

// HalfwayDown laid out for 16-byte table lookups (pshufb), which read only
// the low four bits of an index: byte l of `low` holds bit h of sample
// 16 h + l for h < 8, byte l of `high` bit h - 8 for h >= 8.
struct HalfwayColumns {
    uint8_t red_low[16], red_high[16], blue_low[16], blue_high[16];
};

const HalfwayColumns& halfway_columns();

// The vector kernels give the default matrix's G on a half rounded up; this
// gives it the doubles' rounding wherever half_even[j] (pixel 2 j of y and
// out) or half_odd[j] (pixel 2 j + 1) is not 0, for the chroma samples
// j < samples of u and v. Rare: called only for steps that meet a half.
void fix_full_green(const int16_t* half_even, const int16_t* half_odd, int samples, const uint8_t* y,
                    const uint8_t* u, const uint8_t* v, uint8_t* out);

// The vector kernels give the studio matrix's G on a half rounded up; where
// the doubles round it down, this takes one off, for each chroma sample
// j < samples of u whose half[j] is not 0: its pixels 2 j and 2 j + 1 of y
// and out.
void fix_green_samples(const int16_t* half, int samples, const uint8_t* y, const uint8_t* u, uint8_t* out);
