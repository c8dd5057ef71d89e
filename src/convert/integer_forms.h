// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The integer method of the vector kernels, in exact 16-bit forms that each
// instruction set computes with its own multiply-highs; every form is checked
// here, at compile time, for every value it is used on.
//
// Every coefficient has three decimals, so the exact value of a component is
// M / 1000 with an integer M, and the reference's rounding of it is
// floor((M + 500) / 1000), clamped. Its doubles differ from that only where
// M / 1000 lies exactly on a half (see halfway_tables.h).
//
// Default matrix: M + 500 = 1164 Y + K, K = chroma part - 18624 + 500, split
// per chroma sample as K = 1000 Ci + Cf (0 <= Cf < 1000), and per pixel
// 164 Y = 1000 Qy + Ry, so that
//     out = Y + Qy + Ci + (Ry + Cf >= 1000),
// and the carry is one compare of Ry with 999 - Cf. Studio matrix: the luma
// coefficient is 1, so out = Y + Ci.

#include <cstdint>

// The chroma coefficients (of V - 128 and U - 128, times 1000) and the
// constant part K of 1000 times a component plus 500, luma aside.
struct Matrix {
    int16_t r_v, g_v, g_u, b_u;
    int32_t k_constant;
};
constexpr Matrix full_matrix{1596, -813, -392, 2017, -18624 + 500};
constexpr Matrix studio_matrix{1371, -698, -336, 1732, 500};

constexpr int floor_div(int32_t x, int32_t y) { return x / y - (x % y != 0 && (x < 0) != (y < 0)); }

// Qy = floor(Y * luma_multiplier / 2^16): it lies so close above 0.164 that
// the multiply-high gives Qy for every Y.
constexpr int16_t luma_multiplier = 10748;

// Kernels that have 2 Y at hand take Y + Qy = floor(2 Y * luma_plus_multiplier
// / 2^16) in one multiply-high (2 * 38142 = 2^16 + luma_multiplier), and
// Ry = half_luma_coefficient * 2 Y - 1000 (Y + Qy).
constexpr uint16_t luma_plus_multiplier = 38142;
constexpr int16_t half_luma_coefficient = 1164 / 2;

constexpr bool luma_split_is_exact() {
    for (int y = 0; y < 256; ++y) {
        const int qy = 164 * y / 1000, yq = (2 * y * luma_plus_multiplier) >> 16;
        if ((y * luma_multiplier) >> 16 != qy || yq != y + qy) return false;
        if (half_luma_coefficient * 2 * y - 1000 * yq != 164 * y - 1000 * qy) return false;
    }
    return true;
}
static_assert(luma_split_is_exact());

// R (from V) and B (from U) of either matrix in 16-bit lanes, without
// floats: K = c s + C - d for the sample s and the halfway bit d (none for
// the studio matrix), and
//     Ci = floor(floor((a s + b - e d) m / 2^16) / 2^k),
// a signed multiply-high and shift, for constants a, b, m, k found by search
// and checked below for every s and d (e = 0 where d never moves the
// floor). 999 - Cf = 1000 Ci - c s - C + 999 + d, exact modulo 2^16.
struct OneSampleForm {
    int16_t coefficient;  // c
    int32_t constant;     // C
    int16_t scale, offset, multiplier;
    int shift;
    bool halfway, halfway_in_dividend;
};
constexpr int32_t constant_of(const Matrix& m, int16_t coefficient) { return -128 * coefficient + m.k_constant; }
constexpr OneSampleForm red_form{full_matrix.r_v, constant_of(full_matrix, full_matrix.r_v), 217, -30240, 482, 0,
                                 true, true};
constexpr OneSampleForm blue_form{full_matrix.b_u, constant_of(full_matrix, full_matrix.b_u), 62, -8493, 2132, 0,
                                  true, false};
constexpr OneSampleForm studio_red_form{studio_matrix.r_v, constant_of(studio_matrix, studio_matrix.r_v), 11, -1404,
                                        16337, 1, false, false};
constexpr OneSampleForm studio_blue_form{studio_matrix.b_u, constant_of(studio_matrix, studio_matrix.b_u), 86, -10983,
                                         10559, 3, false, false};

constexpr bool form_is_exact(const OneSampleForm& f) {
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d <= (f.halfway ? 1 : 0); ++d) {
            const int32_t dividend = f.scale * s + f.offset - (f.halfway_in_dividend ? d : 0);
            if (dividend < -32768 || dividend > 32767) return false;
            const int32_t high = floor_div(dividend * f.multiplier, 65536);
            if (floor_div(high, 1 << f.shift) != floor_div(f.coefficient * s + f.constant - d, 1000)) return false;
        }
    }
    return true;
}
static_assert(form_is_exact(red_form) && form_is_exact(blue_form));
static_assert(form_is_exact(studio_red_form) && form_is_exact(studio_blue_form));

// 999 - Cf = 1000 Ci - c s + d + carry_rest, modulo 2^16.
constexpr int16_t carry_rest(const OneSampleForm& f) {
    return static_cast<int16_t>(static_cast<uint16_t>((999 - f.constant) & 0xffff));
}

// G of either matrix in 16-bit lanes. The chroma part of K is
// 1000 (W - V - U) + P, with P = x 2^(3 - s) + 8 c U, x = a V + b, so that
// floor(P / 1000) = floor(P8 / 125) with P8 = floor(P / 8) = c U +
// floor(x / 2^s). Default matrix: K = -813 V - 392 U + 136116, P = 187 V +
// 608 U + 116; studio matrix: K = -698 V - 336 U + 132852, P = 302 V +
// 664 U + 852. Cf = P - 1000 floor(P / 1000), exact modulo 2^16.
struct GreenForm {
    int16_t a, b, c;
    int s;
    int16_t whole;  // W
};
constexpr GreenForm green_form{187, 116, 76, 3, 136};
constexpr GreenForm studio_green_form{151, 426, 83, 2, 132};

// floor(P8 / 125) = floor(P8 * by_125_multiplier / 2^22) for every P8 the
// forms give: an unsigned multiply-high and a shift by 6.
constexpr uint16_t by_125_multiplier = 33555;

constexpr bool divides_by_125(int limit) {
    for (int x = 0; x <= limit; ++x) {
        if (static_cast<int>((static_cast<uint32_t>(x) * by_125_multiplier) >> 22) != x / 125) return false;
    }
    return true;
}

constexpr int largest_p8(const GreenForm& f) { return f.c * 255 + (f.a * 255 + f.b) / (1 << f.s); }

constexpr bool green_form_is_exact(const GreenForm& f, const Matrix& m) {
    const int scale = 1 << (3 - f.s);
    return m.g_v == scale * f.a - 1000 && m.g_u == 8 * f.c - 1000 &&
           -128 * (m.g_v + m.g_u) + m.k_constant == 1000 * f.whole + scale * f.b && divides_by_125(largest_p8(f));
}
static_assert(green_form_is_exact(green_form, full_matrix) && green_form_is_exact(studio_green_form, studio_matrix));
