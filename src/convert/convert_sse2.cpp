// SPDX-License-Identifier: BSD-2-Clause
// SSE2 primitives of the row kernel (row_kernel.h), the x86-64 baseline: 16
// pixels of each row of the pair per step, from 8 chroma samples in 16-bit
// lanes. SSE2 has no byte shuffle: the halfway tables are read per sample
// into a vector, and the pixels are interleaved as 16-bit words through
// memory.
#include "convert/convert_kernels.h"

#if YUVRGB_X86

#include <emmintrin.h>

#define YUVRGB_KERNEL_TARGET __attribute__((target("sse2")))
#include "convert/row_kernel.h"

namespace {

#define YUVRGB_SSE2 YUVRGB_KERNEL_TARGET static inline

YUVRGB_SSE2 __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The bytes 0 or 0xff of 8 samples as 16-bit lanes of -1 or 0.
YUVRGB_SSE2 __m128i mask_lanes(const uint8_t* bytes) {
    const __m128i b = load8(bytes);
    return _mm_unpacklo_epi8(b, b);
}

struct Sse2 {
    using V = __m128i;
    static constexpr int lanes = 8;

    struct Tables {};
    YUVRGB_SSE2 Tables load_tables() { return Tables{}; }

    YUVRGB_SSE2 V splat(int16_t k) { return _mm_set1_epi16(k); }
    YUVRGB_SSE2 V add(V a, V b) { return _mm_add_epi16(a, b); }
    YUVRGB_SSE2 V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    YUVRGB_SSE2 V bit_and(V a, V b) { return _mm_and_si128(a, b); }
    YUVRGB_SSE2 V bit_or(V a, V b) { return _mm_or_si128(a, b); }
    YUVRGB_SSE2 V subs_unsigned(V a, V b) { return _mm_subs_epu16(a, b); }
    YUVRGB_SSE2 bool any(V a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) != 0xffff; }
    YUVRGB_SSE2 V cmpgt(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    YUVRGB_SSE2 V cmpeq(V a, V b) { return _mm_cmpeq_epi16(a, b); }

    // The constant is kept as it is: the compiler would otherwise turn the
    // multiply into a longer run of shifts and adds.
    YUVRGB_SSE2 V mul(V a, int16_t k) {
        V m = _mm_set1_epi16(k);
        __asm__("" : "+x"(m));
        return _mm_mullo_epi16(a, m);
    }

    template <int K>
    YUVRGB_SSE2 V shift_left(V a) {
        return _mm_slli_epi16(a, K);
    }
    template <int K>
    YUVRGB_SSE2 V shift_right(V a) {
        return _mm_srli_epi16(a, K);
    }
    template <int16_t M, int K>
    YUVRGB_SSE2 V mulhi(V a) {
        const V high = _mm_mulhi_epi16(a, _mm_set1_epi16(M));
        return K == 0 ? high : _mm_srai_epi16(high, K);
    }
    template <uint16_t M, int K>
    YUVRGB_SSE2 V mulhi_unsigned(V a) {
        const V high = _mm_mulhi_epu16(a, _mm_set1_epi16(static_cast<int16_t>(M)));
        return K == 0 ? high : _mm_srli_epi16(high, K);
    }

    YUVRGB_SSE2 V load_samples(const uint8_t* s) { return _mm_unpacklo_epi8(load8(s), _mm_setzero_si128()); }
    YUVRGB_SSE2 void load_luma(const uint8_t* y, V* even, V* odd) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        *even = _mm_and_si128(y8, _mm_set1_epi16(0xff));
        *odd = _mm_srli_epi16(y8, 8);
    }
    YUVRGB_SSE2 void load_luma_doubled(const uint8_t* y, V* even, V* odd) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        *even = _mm_slli_epi16(_mm_and_si128(y8, _mm_set1_epi16(0xff)), 1);
        *odd = _mm_and_si128(_mm_srli_epi16(y8, 7), _mm_set1_epi16(0x1fe));
    }

    // Words (c0, c1) of the even pixels, (c2 of an even, c0 of an odd
    // pixel), (c1, c2) of the odd ones: pixels 2 j and 2 j + 1 are the words
    // j of a, b and c, in the order a, b, c.
    YUVRGB_SSE2 void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd) {
        const __m128i a = _mm_packus_epi16(c0_even, c1_even), b = _mm_packus_epi16(c2_even, c0_odd),
                      c = _mm_packus_epi16(c1_odd, c2_odd);
        // Bytes 0-7 and 8-15 of each pack hold the two components of its
        // words: interleave them into the words a, b and c of pixels 0-7.
        const __m128i wa = _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
        const __m128i wb = _mm_unpacklo_epi8(b, _mm_srli_si128(b, 8));
        const __m128i wc = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
        alignas(16) uint16_t words[3][8];
        _mm_store_si128(reinterpret_cast<__m128i*>(words[0]), wa);
        _mm_store_si128(reinterpret_cast<__m128i*>(words[1]), wb);
        _mm_store_si128(reinterpret_cast<__m128i*>(words[2]), wc);
        alignas(16) uint16_t interleaved[24];
        for (int j = 0; j < 8; ++j) {
            interleaved[3 * j] = words[0][j];
            interleaved[3 * j + 1] = words[1][j];
            interleaved[3 * j + 2] = words[2][j];
        }
        for (int k = 0; k < 3; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(interleaved + 8 * k)));
        }
    }

    YUVRGB_SSE2 void halfway_down(const Tables&, const uint8_t* u, const uint8_t* v, V* red, V* blue) {
        const HalfwayDown& h = halfway_down_table();
        alignas(8) uint8_t r[8], b[8];
        for (int j = 0; j < 8; ++j) {
            r[j] = static_cast<uint8_t>(-static_cast<int>(halfway_bit(h.red, v[j])));
            b[j] = static_cast<uint8_t>(-static_cast<int>(halfway_bit(h.blue, u[j])));
        }
        *red = mask_lanes(r);
        *blue = mask_lanes(b);
    }

    YUVRGB_SSE2 V full_green_down(const uint8_t* u, const uint8_t* v) {
        alignas(8) uint8_t down[8];
        for (int j = 0; j < 8; ++j) down[j] = static_cast<uint8_t>(-static_cast<int>(full_green_rounds_down(u[j], v[j])));
        return mask_lanes(down);
    }

    YUVRGB_SSE2 void studio_green_lookup(const Tables&, V slot, V* key, V* limit) {
        const StudioGreenLimits& s = studio_green_limits();
        alignas(16) uint16_t slots[8], keys[8], limits[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(slots), slot);
        for (int j = 0; j < 8; ++j) {
            keys[j] = s.key[slots[j]];
            limits[j] = s.limit[slots[j]];
        }
        *key = _mm_load_si128(reinterpret_cast<const __m128i*>(keys));
        *limit = _mm_load_si128(reinterpret_cast<const __m128i*>(limits));
    }
};

static_assert(2 * Sse2::lanes == sse2_step);

}  // namespace

void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_with<Sse2>(y0, y1, u, v, width, chroma_width, options, out0, out1);
}

#endif
