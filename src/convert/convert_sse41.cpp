// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 primitives of the row kernel (row_kernel.h): 16 pixels of each row
// of the pair per step, from 8 chroma samples in 16-bit lanes. The byte
// shuffle (SSSE3 pshufb) reads the halfway tables and, with SSE4.1's word
// blends, lays the pixels out.
#include "convert/convert_kernels.h"

#if YUVRGB_X86

#include <smmintrin.h>

#define YUVRGB_KERNEL_TARGET __attribute__((target("sse4.1")))
#include "convert/row_kernel.h"

namespace {

#define YUVRGB_SSE41 YUVRGB_KERNEL_TARGET static inline

// Output word W (bytes 2W, 2W + 1) holds components 0 and 1 of an even
// pixel (W % 3 == 0), 2 of an even and 0 of an odd pixel (1), or 1 and 2 of
// an odd pixel (2): source t = W % 3, packed as (c0, c1) even, (c2 even, c0
// odd), (c1, c2) odd. Word w of piece k (W = 8 k + w) takes a distinct
// source in each piece, so one shuffle per source puts each of its words at
// its w, and each piece selects its words from the three.
struct StoreMasks {
    alignas(16) int8_t shuffle[3][16];
};

constexpr int index_in_source(int t, int pixel, int component) {
    const int half = pixel / 2;
    if (t == 0) return component == 0 ? half : 8 + half;
    if (t == 1) return component == 2 ? half : 8 + half;
    return component == 1 ? half : 8 + half;
}

constexpr StoreMasks make_store_masks() {
    StoreMasks m{};
    for (int k = 0; k < 3; ++k) {
        for (int w = 0; w < 8; ++w) {
            const int word = 8 * k + w, t = word % 3;
            for (int b = 0; b < 2; ++b) {
                const int o = 2 * word + b;
                m.shuffle[t][2 * w + b] = static_cast<int8_t>(index_in_source(t, o / 3, o % 3));
            }
        }
    }
    return m;
}

constexpr StoreMasks store_masks = make_store_masks();

YUVRGB_SSE41 __m128i shuffle_mask(int t) { return _mm_load_si128(reinterpret_cast<const __m128i*>(store_masks.shuffle[t])); }

// The blend of piece k that takes source t: word w of piece k takes source (8 k + w) % 3.
constexpr int blend_of(int k, int t) {
    int imm = 0;
    for (int w = 0; w < 8; ++w) imm |= (8 * k + w) % 3 == t ? 1 << w : 0;
    return imm;
}

template <int K>
YUVRGB_SSE41 __m128i piece(__m128i t0, __m128i t1, __m128i t2) {
    return _mm_blend_epi16(_mm_blend_epi16(t0, t1, blend_of(K, 1)), t2, blend_of(K, 2));
}

YUVRGB_SSE41 __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Byte `index` (0 .. 31, in 16-bit lanes) of the 32-byte table low, high.
// pshufb reads the low four bits of an index byte and gives 0 where its bit
// 7 is set: adding 0x70 sets bit 7 for indices 16 .. 31, and the high
// byte's 0x80 makes the lane's upper byte 0.
YUVRGB_SSE41 __m128i lookup32(__m128i low, __m128i high, __m128i index) {
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8070));
    const __m128i from_low = _mm_shuffle_epi8(low, _mm_add_epi16(index, bias));
    const __m128i from_high = _mm_shuffle_epi8(high, _mm_add_epi16(_mm_xor_si128(index, _mm_set1_epi16(0x10)), bias));
    return _mm_or_si128(from_low, from_high);
}

// Whether the 8 samples at u and v are one chroma pair (flat areas 16
// pixels wide), which one read of the table serves.
YUVRGB_SSE41 bool one_pair(const uint8_t* u, const uint8_t* v) {
    // A quick no for the many steps of varied chroma.
    if (u[0] != u[7] || v[0] != v[7]) return false;
    const __m128i uv = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    const __m128i first = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(uv, _mm_shuffle_epi8(uv, first))) == 0xffff;
}

struct Sse41 {
    using V = __m128i;
    static constexpr int lanes = 8;

    struct Tables {
        __m128i red_low, red_high, blue_low, blue_high;      // HalfwayColumns
        __m128i key_low, key_high, limit_low, limit_high;    // StudioGreenLimits
    };

    YUVRGB_SSE41 Tables load_tables() {
        const HalfwayColumns& c = halfway_columns();
        const StudioGreenLimits& s = studio_green_limits();
        return Tables{load16(c.red_low), load16(c.red_high), load16(c.blue_low),      load16(c.blue_high),
                      load16(s.key),     load16(s.key + 16), load16(s.limit),         load16(s.limit + 16)};
    }

    YUVRGB_SSE41 V splat(int16_t k) { return _mm_set1_epi16(k); }
    YUVRGB_SSE41 V add(V a, V b) { return _mm_add_epi16(a, b); }
    YUVRGB_SSE41 V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    YUVRGB_SSE41 V bit_and(V a, V b) { return _mm_and_si128(a, b); }
    YUVRGB_SSE41 V bit_or(V a, V b) { return _mm_or_si128(a, b); }
    YUVRGB_SSE41 V subs_unsigned(V a, V b) { return _mm_subs_epu16(a, b); }
    YUVRGB_SSE41 bool any(V a) { return !_mm_testz_si128(a, a); }
    YUVRGB_SSE41 V cmpgt(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    YUVRGB_SSE41 V cmpeq(V a, V b) { return _mm_cmpeq_epi16(a, b); }

    // The constant is kept as it is: the compiler would otherwise turn the
    // multiply into a longer run of shifts and adds.
    YUVRGB_SSE41 V mul(V a, int16_t k) {
        V m = _mm_set1_epi16(k);
        __asm__("" : "+x"(m));
        return _mm_mullo_epi16(a, m);
    }

    template <int K>
    YUVRGB_SSE41 V shift_left(V a) {
        return _mm_slli_epi16(a, K);
    }
    template <int K>
    YUVRGB_SSE41 V shift_right(V a) {
        return _mm_srli_epi16(a, K);
    }
    template <int16_t M, int K>
    YUVRGB_SSE41 V mulhi(V a) {
        const V high = _mm_mulhi_epi16(a, _mm_set1_epi16(M));
        return K == 0 ? high : _mm_srai_epi16(high, K);
    }
    template <uint16_t M, int K>
    YUVRGB_SSE41 V mulhi_unsigned(V a) {
        const V high = _mm_mulhi_epu16(a, _mm_set1_epi16(static_cast<int16_t>(M)));
        return K == 0 ? high : _mm_srli_epi16(high, K);
    }

    YUVRGB_SSE41 V load_samples(const uint8_t* s) {
        return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    }
    YUVRGB_SSE41 void load_luma(const uint8_t* y, V* even, V* odd) {
        const __m128i y8 = load16(y);
        *even = _mm_and_si128(y8, _mm_set1_epi16(0xff));
        *odd = _mm_srli_epi16(y8, 8);
    }
    // Byte products summed in pairs.
    YUVRGB_SSE41 void load_luma_doubled(const uint8_t* y, V* even, V* odd) {
        const __m128i y8 = load16(y);
        *even = _mm_maddubs_epi16(y8, _mm_set1_epi16(2));
        *odd = _mm_maddubs_epi16(y8, _mm_set1_epi16(2 << 8));
    }

    YUVRGB_SSE41 void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd) {
        const __m128i t0 = _mm_shuffle_epi8(_mm_packus_epi16(c0_even, c1_even), shuffle_mask(0));
        const __m128i t1 = _mm_shuffle_epi8(_mm_packus_epi16(c2_even, c0_odd), shuffle_mask(1));
        const __m128i t2 = _mm_shuffle_epi8(_mm_packus_epi16(c1_odd, c2_odd), shuffle_mask(2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), piece<0>(t0, t1, t2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), piece<1>(t0, t1, t2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), piece<2>(t0, t1, t2));
    }

    // The 8 V samples (red) in bytes 0-7 and the 8 U samples (blue) in bytes
    // 8-15, s = 16 h + l: pshufb reads byte l of each table and yields 0
    // where bit 7 of its index is set, so each table answers only for its
    // own half; bit h of the byte is the sample's.
    YUVRGB_SSE41 void halfway_down(const Tables& t, const uint8_t* u, const uint8_t* v, V* red, V* blue) {
        const __m128i vu = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)));
        const __m128i flipped = _mm_xor_si128(vu, _mm_set1_epi8(-128));
        const __m128i r = _mm_or_si128(_mm_shuffle_epi8(t.red_low, vu), _mm_shuffle_epi8(t.red_high, flipped));
        const __m128i b = _mm_or_si128(_mm_shuffle_epi8(t.blue_low, vu), _mm_shuffle_epi8(t.blue_high, flipped));
        const __m128i column = _mm_blend_epi16(r, b, 0xf0);
        const __m128i bit_of = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const __m128i bit = _mm_shuffle_epi8(bit_of, _mm_and_si128(_mm_srli_epi16(vu, 4), _mm_set1_epi8(0x0f)));
        const __m128i down = _mm_cmpeq_epi8(_mm_and_si128(column, bit), bit);
        *red = _mm_cvtepi8_epi16(down);
        *blue = _mm_cvtepi8_epi16(_mm_unpackhi_epi64(down, down));
    }

    // The table's bits gathered into one byte on the integer side, then
    // spread over the lanes.
    YUVRGB_SSE41 V full_green_down(const uint8_t* u, const uint8_t* v) {
        if (one_pair(u, v)) return _mm_set1_epi16(static_cast<int16_t>(-full_green_rounds_down(u[0], v[0])));
        int bits = 0;
        for (int j = 0; j < 8; ++j) bits |= full_green_rounds_down(u[j], v[j]) << j;
        const __m128i bit_of = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(bits)), bit_of), bit_of);
    }

    YUVRGB_SSE41 void studio_green_lookup(const Tables& t, V slot, V* key, V* limit) {
        *key = lookup32(t.key_low, t.key_high, slot);
        *limit = lookup32(t.limit_low, t.limit_high, slot);
    }
};

static_assert(2 * Sse41::lanes == sse41_step);

}  // namespace

void convert_row_pair_sse41(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_with<Sse41>(y0, y1, u, v, width, chroma_width, options, out0, out1);
}

#endif
