// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 primitives of the row kernel (row_kernel.h), with AVX-512BW, VL
// and VBMI: 64 pixels of each row of the pair per step, from 32 chroma
// samples in 16-bit lanes. Byte permutes (VBMI) read the halfway bits of R
// and B from HalfwayDown as it is and lay the pixels out, two permutes per
// 64 output bytes where AVX2 needs shuffles, blends and lane swaps; word
// permutes read the studio matrix's G limits. Compares give masks, which
// the driver's lanes take as -1 or 0.
//
// A test build compiles this same source against SIMDe's emulation of these
// instructions (tests/convert/convert_avx512_emulated.cpp), so that the test
// of every triple runs on any CPU; it names the kernel and the target.
#include "convert/convert_kernels.h"

#if YUVRGB_X86 || defined(YUVRGB_AVX512_EMULATED)

#ifndef YUVRGB_AVX512_EMULATED
// g++ 12 takes the undefined vectors that the AVX-512 intrinsics pass where
// no lane is kept for uninitialized values (fixed in g++ 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#define YUVRGB_KERNEL_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define YUVRGB_AVX512_KERNEL convert_row_pair_avx512
#endif
#include "convert/row_kernel.h"

namespace {

#define YUVRGB_AVX512 YUVRGB_KERNEL_TARGET static inline

// Packing a component's even and odd halves gives, per 128-bit lane l, the
// bytes of pixels 16 l + 0, 2, .. 14, then 16 l + 1, 3, .. 15. Each 64-byte
// piece k of the 192 bytes of output takes its bytes of components 0 and 1
// in one two-source byte permute and those of component 2 in a masked one.
struct InterleavePermutes {
    alignas(64) uint8_t first[3][64];  // from components 0 (index < 64) and 1
    alignas(64) uint8_t third[3][64];  // from component 2, where `from_third` is set
    uint64_t from_third[3];
};

constexpr InterleavePermutes make_interleave_permutes() {
    InterleavePermutes p{};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 64; ++i) {
            const int byte = 64 * k + i, pixel = byte / 3, c = byte % 3, r = pixel % 16;
            const int at = 16 * (pixel / 16) + (r % 2 == 0 ? r / 2 : 8 + r / 2);
            if (c == 2) {
                p.third[k][i] = static_cast<uint8_t>(at);
                p.from_third[k] |= uint64_t{1} << i;
            } else {
                p.first[k][i] = static_cast<uint8_t>(64 * c + at);
            }
        }
    }
    return p;
}

constexpr InterleavePermutes interleave_permutes = make_interleave_permutes();

YUVRGB_AVX512 __m512i load_index(const uint8_t* index) { return _mm512_load_si512(reinterpret_cast<const void*>(index)); }

YUVRGB_AVX512 __m512i piece(int k, __m512i s0, __m512i s1, __m512i s2) {
    const InterleavePermutes& p = interleave_permutes;
    const __m512i first = _mm512_permutex2var_epi8(s0, load_index(p.first[k]), s1);
    return _mm512_mask_permutexvar_epi8(first, p.from_third[k], load_index(p.third[k]), s2);
}

YUVRGB_AVX512 __m256i load_32(const uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Where the halfway bit of each of 32 samples is set: bit (s & 7) of byte
// (s >> 3) of a 32-byte table, which one byte permute reads whole (it takes
// the low five bits of each index byte).
YUVRGB_AVX512 __mmask32 halfway_set(__m256i samples, __m256i table) {
    const __m256i column = _mm256_permutexvar_epi8(_mm256_srli_epi16(samples, 3), table);
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                            16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(samples, _mm256_set1_epi8(7)));
    return _mm256_cmpneq_epi8_mask(_mm256_and_si256(column, bit), _mm256_setzero_si256());
}

// Where bit i of the table is set, for the 16 indices i: bit i mod 32 of
// its 32-bit word i / 32 (the rows are little-endian).
YUVRGB_AVX512 uint32_t bits_set(__m256i index) {
    const void* words = full_green_down_table.rows;
    const __m512i i = _mm512_cvtepu16_epi32(index);
    const __m512i word = _mm512_i32gather_epi32(_mm512_srli_epi32(i, 5), words, 4);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(i, _mm512_set1_epi32(31)));
    return _mm512_test_epi32_mask(bit, _mm512_set1_epi32(1));
}

struct Avx512 {
    using V = __m512i;
    static constexpr int lanes = 32;

    struct Tables {
        __m256i red, blue;  // HalfwayDown
        __m512i key, limit;  // StudioGreenLimits, one word a slot
    };

    YUVRGB_AVX512 Tables load_tables() {
        const HalfwayDown& h = halfway_down_table();
        const StudioGreenLimits& s = studio_green_limits();
        return Tables{load_32(h.red), load_32(h.blue), _mm512_cvtepu8_epi16(load_32(s.key)),
                      _mm512_cvtepu8_epi16(load_32(s.limit))};
    }

    YUVRGB_AVX512 V splat(int16_t k) { return _mm512_set1_epi16(k); }
    YUVRGB_AVX512 V add(V a, V b) { return _mm512_add_epi16(a, b); }
    YUVRGB_AVX512 V sub(V a, V b) { return _mm512_sub_epi16(a, b); }
    YUVRGB_AVX512 V bit_and(V a, V b) { return _mm512_and_si512(a, b); }
    YUVRGB_AVX512 V bit_or(V a, V b) { return _mm512_or_si512(a, b); }
    YUVRGB_AVX512 V subs_unsigned(V a, V b) { return _mm512_subs_epu16(a, b); }
    YUVRGB_AVX512 bool any(V a) { return _mm512_test_epi16_mask(a, a) != 0; }
    YUVRGB_AVX512 V cmpgt(V a, V b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    YUVRGB_AVX512 V cmpeq(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }

    // The constant is kept as it is: the compiler would otherwise turn the
    // multiply into a longer run of shifts and adds.
    YUVRGB_AVX512 V mul(V a, int16_t k) {
        V m = _mm512_set1_epi16(k);
#ifndef YUVRGB_AVX512_EMULATED
        __asm__("" : "+v"(m));
#endif
        return _mm512_mullo_epi16(a, m);
    }

    template <int K>
    YUVRGB_AVX512 V shift_left(V a) {
        return _mm512_slli_epi16(a, K);
    }
    template <int K>
    YUVRGB_AVX512 V shift_right(V a) {
        return _mm512_srli_epi16(a, K);
    }
    template <int16_t M, int K>
    YUVRGB_AVX512 V mulhi(V a) {
        const V high = _mm512_mulhi_epi16(a, _mm512_set1_epi16(M));
        return K == 0 ? high : _mm512_srai_epi16(high, K);
    }
    template <uint16_t M, int K>
    YUVRGB_AVX512 V mulhi_unsigned(V a) {
        const V high = _mm512_mulhi_epu16(a, _mm512_set1_epi16(static_cast<int16_t>(M)));
        return K == 0 ? high : _mm512_srli_epi16(high, K);
    }

    YUVRGB_AVX512 V load_samples(const uint8_t* s) { return _mm512_cvtepu8_epi16(load_32(s)); }
    YUVRGB_AVX512 void load_luma(const uint8_t* y, V* even, V* odd) {
        const __m512i y8 = _mm512_loadu_si512(reinterpret_cast<const void*>(y));
        *even = _mm512_and_si512(y8, _mm512_set1_epi16(0xff));
        *odd = _mm512_srli_epi16(y8, 8);
    }
    // Byte products summed in pairs.
    YUVRGB_AVX512 void load_luma_doubled(const uint8_t* y, V* even, V* odd) {
        const __m512i y8 = _mm512_loadu_si512(reinterpret_cast<const void*>(y));
        *even = _mm512_maddubs_epi16(y8, _mm512_set1_epi16(2));
        *odd = _mm512_maddubs_epi16(y8, _mm512_set1_epi16(2 << 8));
    }

    // Packing clamps each component to 0..255.
    YUVRGB_AVX512 void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd) {
        const __m512i s0 = _mm512_packus_epi16(c0_even, c0_odd);
        const __m512i s1 = _mm512_packus_epi16(c1_even, c1_odd);
        const __m512i s2 = _mm512_packus_epi16(c2_even, c2_odd);
        for (int k = 0; k < 3; ++k) _mm512_storeu_si512(reinterpret_cast<void*>(out + 64 * k), piece(k, s0, s1, s2));
    }

    YUVRGB_AVX512 void halfway_down(const Tables& t, const uint8_t* u, const uint8_t* v, V* red, V* blue) {
        *red = _mm512_movm_epi16(halfway_set(load_32(v), t.red));
        *blue = _mm512_movm_epi16(halfway_set(load_32(u), t.blue));
    }

    // Bit v / 4 of row u is bit 64 u + v / 4 of the table: two gathers of
    // 16 words.
    YUVRGB_AVX512 V full_green_down(const uint8_t* u, const uint8_t* v) {
        const __m512i index = _mm512_or_si512(_mm512_slli_epi16(load_samples(u), 6), _mm512_srli_epi16(load_samples(v), 2));
        const uint32_t low = bits_set(_mm512_castsi512_si256(index));
        const uint32_t high = bits_set(_mm512_extracti64x4_epi64(index, 1));
        return _mm512_movm_epi16(low | high << 16);
    }

    YUVRGB_AVX512 void studio_green_lookup(const Tables& t, V slot, V* key, V* limit) {
        *key = _mm512_permutexvar_epi16(slot, t.key);
        *limit = _mm512_permutexvar_epi16(slot, t.limit);
    }
};

static_assert(2 * Avx512::lanes == avx512_step);

}  // namespace

void YUVRGB_AVX512_KERNEL(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                          int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_with<Avx512>(y0, y1, u, v, width, chroma_width, options, out0, out1);
}

#endif
