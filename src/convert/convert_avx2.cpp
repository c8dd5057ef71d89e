// SPDX-License-Identifier: BSD-2-Clause
// AVX2 primitives of the row kernel (row_kernel.h): 32 pixels of each row
// of the pair per step, from 16 chroma samples in 16-bit lanes. Byte
// shuffles (vpshufb) read the halfway tables and lay the pixels out.
#include "convert/convert_kernels.h"

#if YUVRGB_X86

#include <immintrin.h>

#define YUVRGB_KERNEL_TARGET __attribute__((target("avx2")))
#include "convert/row_kernel.h"

namespace {

#define YUVRGB_AVX2 YUVRGB_KERNEL_TARGET static inline

// Lane j of the even and of the odd pixels' vectors takes chroma sample j:
// each 128-bit lane holds 8 samples and the 16 pixels they serve.

// Packing a component's even and odd halves gives, per 128-bit lane of 16
// pixels, the bytes of pixels 0, 2, .. 14, then 1, 3, .. 15. One byte
// shuffle per component puts each byte where it goes in whichever of the
// lane's three 16-byte pieces of output holds it (the three pieces take
// distinct positions of a component), and two blends per piece pick the
// components. [0..2]: the shuffles of components 0..2; [3..8]: the blend
// masks of piece k for components 1 and 2.
struct InterleaveMasks {
    alignas(32) int8_t m[9][32];
};

constexpr InterleaveMasks make_interleave_masks() {
    InterleaveMasks masks{};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int k = ((c - i) % 3 + 3) % 3;  // the piece where position i holds component c
            const int p = (16 * k + i - c) / 3;
            const int8_t from = static_cast<int8_t>(p % 2 == 0 ? p / 2 : 8 + p / 2);
            masks.m[c][i] = masks.m[c][i + 16] = from;
        }
        for (int k = 0; k < 3; ++k) {
            const int c = (k + i) % 3;  // the component at position i of piece k
            masks.m[3 + 2 * k][i] = masks.m[3 + 2 * k][i + 16] = c == 1 ? int8_t{-1} : int8_t{0};
            masks.m[4 + 2 * k][i] = masks.m[4 + 2 * k][i + 16] = c == 2 ? int8_t{-1} : int8_t{0};
        }
    }
    return masks;
}

constexpr InterleaveMasks interleave_masks = make_interleave_masks();

YUVRGB_AVX2 __m256i mask(int index) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(interleave_masks.m[index])); }

YUVRGB_AVX2 __m256i piece(int k, __m256i s0, __m256i s1, __m256i s2) {
    return _mm256_blendv_epi8(_mm256_blendv_epi8(s0, s1, mask(3 + 2 * k)), s2, mask(4 + 2 * k));
}

YUVRGB_AVX2 __m256i both_lanes(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Byte `index` (0 .. 31, in 16-bit lanes) of the 32-byte table whose first
// and second halves fill every 128-bit lane of `low` and `high`. vpshufb
// reads the low four bits of an index byte and gives 0 where its bit 7 is
// set: adding 0x70 sets bit 7 for indices 16 .. 31, and the high byte's
// 0x80 makes the lane's upper byte 0.
YUVRGB_AVX2 __m256i lookup32(__m256i low, __m256i high, __m256i index) {
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8070));
    const __m256i from_low = _mm256_shuffle_epi8(low, _mm256_add_epi16(index, bias));
    const __m256i from_high =
        _mm256_shuffle_epi8(high, _mm256_add_epi16(_mm256_xor_si256(index, _mm256_set1_epi16(0x10)), bias));
    return _mm256_or_si256(from_low, from_high);
}

// Whether samples 0-7 at u and v are one chroma pair, and 8-15 another.
YUVRGB_AVX2 bool one_pair_per_half(const uint8_t* u, const uint8_t* v) {
    // A quick no for the many steps of varied chroma.
    if (u[0] != u[7] || v[0] != v[7]) return false;
    const __m128i first = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(u8, _mm_shuffle_epi8(u8, first)),
                                       _mm_cmpeq_epi8(v8, _mm_shuffle_epi8(v8, first)));
    return _mm_movemask_epi8(same) == 0xffff;
}

struct Avx2 {
    using V = __m256i;
    static constexpr int lanes = 16;

    struct Tables {
        // HalfwayColumns: red (indexed by V) in the low 128-bit lane, blue
        // (indexed by U) in the high one.
        __m256i halfway_low, halfway_high;
        // StudioGreenLimits, each half in both 128-bit lanes.
        __m256i key_low, key_high, limit_low, limit_high;
    };

    YUVRGB_AVX2 Tables load_tables() {
        const HalfwayColumns& c = halfway_columns();
        const StudioGreenLimits& s = studio_green_limits();
        return Tables{both_lanes(c.red_low, c.blue_low), both_lanes(c.red_high, c.blue_high),
                      both_lanes(s.key, s.key),           both_lanes(s.key + 16, s.key + 16),
                      both_lanes(s.limit, s.limit),       both_lanes(s.limit + 16, s.limit + 16)};
    }

    YUVRGB_AVX2 V splat(int16_t k) { return _mm256_set1_epi16(k); }
    YUVRGB_AVX2 V add(V a, V b) { return _mm256_add_epi16(a, b); }
    YUVRGB_AVX2 V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    YUVRGB_AVX2 V bit_and(V a, V b) { return _mm256_and_si256(a, b); }
    YUVRGB_AVX2 V bit_or(V a, V b) { return _mm256_or_si256(a, b); }
    YUVRGB_AVX2 V subs_unsigned(V a, V b) { return _mm256_subs_epu16(a, b); }
    YUVRGB_AVX2 bool any(V a) { return !_mm256_testz_si256(a, a); }
    YUVRGB_AVX2 V cmpgt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    YUVRGB_AVX2 V cmpeq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }

    // The constant is kept as it is: the compiler would otherwise turn the
    // multiply into a longer run of shifts and adds.
    YUVRGB_AVX2 V mul(V a, int16_t k) {
        V m = _mm256_set1_epi16(k);
        __asm__("" : "+x"(m));
        return _mm256_mullo_epi16(a, m);
    }

    template <int K>
    YUVRGB_AVX2 V shift_left(V a) {
        return _mm256_slli_epi16(a, K);
    }
    template <int K>
    YUVRGB_AVX2 V shift_right(V a) {
        return _mm256_srli_epi16(a, K);
    }
    template <int16_t M, int K>
    YUVRGB_AVX2 V mulhi(V a) {
        const V high = _mm256_mulhi_epi16(a, _mm256_set1_epi16(M));
        return K == 0 ? high : _mm256_srai_epi16(high, K);
    }
    template <uint16_t M, int K>
    YUVRGB_AVX2 V mulhi_unsigned(V a) {
        const V high = _mm256_mulhi_epu16(a, _mm256_set1_epi16(static_cast<int16_t>(M)));
        return K == 0 ? high : _mm256_srli_epi16(high, K);
    }

    // Samples 0-7 in the low 128-bit lane, 8-15 in the high one.
    YUVRGB_AVX2 V load_samples(const uint8_t* s) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
    YUVRGB_AVX2 void load_luma(const uint8_t* y, V* even, V* odd) {
        const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
        *even = _mm256_and_si256(y8, _mm256_set1_epi16(0xff));
        *odd = _mm256_srli_epi16(y8, 8);
    }
    // Byte products summed in pairs.
    YUVRGB_AVX2 void load_luma_doubled(const uint8_t* y, V* even, V* odd) {
        const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
        *even = _mm256_maddubs_epi16(y8, _mm256_set1_epi16(2));
        *odd = _mm256_maddubs_epi16(y8, _mm256_set1_epi16(2 << 8));
    }

    YUVRGB_AVX2 void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd) {
        const __m256i s0 = _mm256_shuffle_epi8(_mm256_packus_epi16(c0_even, c0_odd), mask(0));
        const __m256i s1 = _mm256_shuffle_epi8(_mm256_packus_epi16(c1_even, c1_odd), mask(1));
        const __m256i s2 = _mm256_shuffle_epi8(_mm256_packus_epi16(c2_even, c2_odd), mask(2));
        const __m256i p0 = piece(0, s0, s1, s2), p1 = piece(1, s0, s1, s2), p2 = piece(2, s0, s1, s2);
        // Each 128-bit lane holds 48 bytes of its own 16 pixels.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(p2, p0, 0x30));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(p1, p2, 0x31));
    }

    // The 16 V samples (red) in the low 128-bit lane, the 16 U samples
    // (blue) in the high one, s = 16 h + l: vpshufb reads byte l of the
    // table of its half, and bit h of it is the sample's.
    YUVRGB_AVX2 void halfway_down(const Tables& t, const uint8_t* u, const uint8_t* v, V* red, V* blue) {
        const __m256i samples = both_lanes(v, u);
        const __m256i column = _mm256_or_si256(
            _mm256_shuffle_epi8(t.halfway_low, samples),
            _mm256_shuffle_epi8(t.halfway_high, _mm256_xor_si256(samples, _mm256_set1_epi8(-128))));
        const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4,
                                                8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(_mm256_srli_epi16(samples, 4), _mm256_set1_epi8(0x0f)));
        const __m256i down = _mm256_cmpeq_epi8(_mm256_and_si256(column, bit), bit);
        *red = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(down));
        *blue = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(down, 1));
    }

    // Bit v / 4 of row u, in its 32-bit half 2 u + v / 128: two gathers of
    // 8 halves, each shifted right by v / 4 mod 32. Interleaving the lanes
    // with 0 makes the halves' indices, and packing undoes it. Where each
    // 128-bit lane holds one chroma pair (flat areas 16 pixels wide), two
    // reads of the table do instead.
    YUVRGB_AVX2 V full_green_down(const uint8_t* u, const uint8_t* v) {
        if (one_pair_per_half(u, v)) {
            return _mm256_set_m128i(_mm_set1_epi16(static_cast<int16_t>(-full_green_rounds_down(u[8], v[8]))),
                                    _mm_set1_epi16(static_cast<int16_t>(-full_green_rounds_down(u[0], v[0]))));
        }
        const int* words = reinterpret_cast<const int*>(full_green_down_table.rows);
        const __m256i u16 = load_samples(u), v16 = load_samples(v), zero = _mm256_setzero_si256();
        const __m256i word = _mm256_add_epi16(_mm256_add_epi16(u16, u16), _mm256_srli_epi16(v16, 7));
        const __m256i bit = _mm256_and_si256(_mm256_srli_epi16(v16, 2), _mm256_set1_epi16(31));
        const __m256i low = _mm256_srlv_epi32(_mm256_i32gather_epi32(words, _mm256_unpacklo_epi16(word, zero), 4),
                                              _mm256_unpacklo_epi16(bit, zero));
        const __m256i high = _mm256_srlv_epi32(_mm256_i32gather_epi32(words, _mm256_unpackhi_epi16(word, zero), 4),
                                               _mm256_unpackhi_epi16(bit, zero));
        const __m256i one = _mm256_set1_epi32(1);
        return _mm256_sub_epi16(zero, _mm256_packus_epi32(_mm256_and_si256(low, one), _mm256_and_si256(high, one)));
    }

    YUVRGB_AVX2 void studio_green_lookup(const Tables& t, V slot, V* key, V* limit) {
        *key = lookup32(t.key_low, t.key_high, slot);
        *limit = lookup32(t.limit_low, t.limit_high, slot);
    }
};

static_assert(2 * Avx2::lanes == avx2_step);

}  // namespace

void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_with<Avx2>(y0, y1, u, v, width, chroma_width, options, out0, out1);
}

#endif
