// SSE4.1 row kernel: the integer method of integer_forms.h, as the AVX2
// kernel computes it, on 16 pixels of two rows per step from 8 chroma
// samples. The byte shuffle (SSSE3 pshufb) reads the halfway tables and,
// with SSE4.1's word blends, lays the pixels out.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_X86

#include <smmintrin.h>

#define YUVRGB_SSE41 __attribute__((target("sse4.1")))

namespace {

// The luma of 16 pixels is split into its even and its odd pixels, 8 each in
// 16-bit lanes: lane j of both halves then takes chroma sample j.

// Per-chroma terms of one component for 8 samples: Ci and 999 - Cf.
struct Terms {
    __m128i ci, carry;
};

// The halfway roundings in the layout of HalfwayColumns, loaded once a row.
struct HalfwayTables {
    __m128i red_low, red_high, blue_low, blue_high;
};

YUVRGB_SSE41 inline HalfwayTables load_halfway_tables() {
    const HalfwayColumns& c = halfway_columns();
    const auto load = [](const uint8_t* t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)); };
    return HalfwayTables{load(c.red_low), load(c.red_high), load(c.blue_low), load(c.blue_high)};
}

// -1 where the halfway bit of the sample is clear, 0 where it is set, for
// the 8 V samples (red) in bytes 0-7 and the 8 U samples (blue) in bytes
// 8-15 of vu: pshufb reads byte s & 15 of a table and yields zero where bit
// 7 of its index is set, so each table answers only for its own half.
YUVRGB_SSE41 inline __m128i halfway_clear(__m128i vu, const HalfwayTables& t) {
    const __m128i flipped = _mm_xor_si128(vu, _mm_set1_epi8(-128));
    const __m128i red = _mm_or_si128(_mm_shuffle_epi8(t.red_low, vu), _mm_shuffle_epi8(t.red_high, flipped));
    const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(t.blue_low, vu), _mm_shuffle_epi8(t.blue_high, flipped));
    const __m128i column = _mm_blend_epi16(red, blue, 0xf0);
    const __m128i bit_of = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i bit = _mm_shuffle_epi8(bit_of, _mm_and_si128(_mm_srli_epi16(vu, 4), _mm_set1_epi8(0x0f)));
    return _mm_cmpeq_epi8(_mm_and_si128(column, bit), _mm_setzero_si128());
}

// A constant the compiler must keep as it is: it would otherwise turn each
// multiply by it into a longer run of shifts and adds.
YUVRGB_SSE41 inline __m128i opaque_epi16(int16_t value) {
    __m128i v = _mm_set1_epi16(value);
    __asm__("" : "+x"(v));
    return v;
}

// `clear` is -1 where d = 0 and 0 where d = 1, so d = clear + 1; forms
// without halfway bits leave it out.
template <const OneSampleForm& F>
YUVRGB_SSE41 inline Terms one_sample_terms(__m128i s, __m128i clear = _mm_setzero_si128()) {
    const __m128i scaled = _mm_mullo_epi16(s, opaque_epi16(F.scale));
    // a s + b - d = a s + b - 1 - clear.
    const __m128i dividend = F.halfway_in_dividend
                                 ? _mm_sub_epi16(_mm_add_epi16(scaled, _mm_set1_epi16(F.offset - 1)), clear)
                                 : _mm_add_epi16(scaled, _mm_set1_epi16(F.offset));
    const __m128i high = _mm_mulhi_epi16(dividend, _mm_set1_epi16(F.multiplier));
    const __m128i ci = F.shift == 0 ? high : _mm_srai_epi16(high, F.shift);
    const __m128i k =
        _mm_sub_epi16(_mm_mullo_epi16(ci, opaque_epi16(1000)), _mm_mullo_epi16(s, opaque_epi16(F.coefficient)));
    // + d = + clear + 1.
    const int16_t rest = static_cast<int16_t>(carry_rest(F) + F.halfway);
    return Terms{ci, _mm_add_epi16(F.halfway ? _mm_add_epi16(k, clear) : k, _mm_set1_epi16(rest))};
}

// Also -Cf modulo 2^16, which tells where G lies on a half.
template <const GreenForm& F>
YUVRGB_SSE41 inline Terms green_terms(__m128i v, __m128i u, __m128i* minus_cf) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, opaque_epi16(F.a)), _mm_set1_epi16(F.b));
    const __m128i u_part = _mm_mullo_epi16(u, opaque_epi16(F.c));
    const __m128i p8 = _mm_add_epi16(u_part, _mm_srli_epi16(x, F.s));
    const __m128i q =
        _mm_srli_epi16(_mm_mulhi_epu16(p8, _mm_set1_epi16(static_cast<int16_t>(by_125_multiplier))), 6);
    const __m128i p = _mm_add_epi16(_mm_slli_epi16(x, 3 - F.s), _mm_slli_epi16(u_part, 3));
    *minus_cf = _mm_sub_epi16(_mm_mullo_epi16(q, opaque_epi16(1000)), p);
    const __m128i ci = _mm_sub_epi16(_mm_add_epi16(q, _mm_set1_epi16(F.whole)), _mm_add_epi16(v, u));
    return Terms{ci, _mm_add_epi16(*minus_cf, _mm_set1_epi16(999))};
}

// The three components of 8 chroma samples, and where G lies on a half.
struct Chroma {
    Terms r, g, b;
    // Default matrix: G lies on a half where Ry == (1000 - Cf) mod 1000.
    __m128i green_half;
    // Studio matrix: -1 for each sample whose G lies on a half for every Y,
    // and whether any does.
    __m128i green_halves;
    bool any_green_half = false;
};

template <bool Studio>
YUVRGB_SSE41 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v, const HalfwayTables& halfway) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
    const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
    const __m128i v16 = _mm_unpacklo_epi8(v8, zero), u16 = _mm_unpacklo_epi8(u8, zero);
    Chroma c;
    if (Studio) {
        // No R lies on a half; B does only at U = 3 and 253, and there the
        // doubles round up like K does. Cf = 0 puts G on a half for every Y.
        __m128i minus_cf;
        c.g = green_terms<studio_green_form>(v16, u16, &minus_cf);
        c.green_halves = _mm_cmpeq_epi16(minus_cf, zero);
        c.any_green_half = !_mm_testz_si128(c.green_halves, c.green_halves);
        c.r = one_sample_terms<studio_red_form>(v16);
        c.b = one_sample_terms<studio_blue_form>(u16);
    } else {
        // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction turns
        // it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
        __m128i minus_cf;
        c.g = green_terms<green_form>(v16, u16, &minus_cf);
        c.green_half = _mm_subs_epu16(minus_cf, _mm_set1_epi16(static_cast<int16_t>(65536 - 1000)));
        const __m128i clear = halfway_clear(_mm_unpacklo_epi64(v8, u8), halfway);
        c.r = one_sample_terms<red_form>(v16, _mm_unpacklo_epi8(clear, clear));
        c.b = one_sample_terms<blue_form>(u16, _mm_unpackhi_epi8(clear, clear));
    }
    return c;
}

// One component of 8 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
YUVRGB_SSE41 inline __m128i component(__m128i yq, __m128i ry, const Terms& t) {
    const __m128i sum = _mm_add_epi16(yq, t.ci);
    if (Studio) return sum;
    return _mm_sub_epi16(sum, _mm_cmpgt_epi16(ry, t.carry));
}

// Y + Qy and Ry = 1164 Y - 1000 (Y + Qy) for 8 pixels, from 2 Y.
YUVRGB_SSE41 inline void split_luma(__m128i y2, __m128i* yq, __m128i* ry) {
    *yq = _mm_mulhi_epu16(y2, _mm_set1_epi16(static_cast<int16_t>(luma_plus_multiplier)));
    *ry = _mm_sub_epi16(_mm_mullo_epi16(y2, opaque_epi16(half_luma_coefficient)), _mm_mullo_epi16(*yq, opaque_epi16(1000)));
}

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

YUVRGB_SSE41 inline __m128i shuffle_mask(int t) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(store_masks.shuffle[t]));
}

// The blend of piece k that takes source t: word w of piece k takes source (8 k + w) % 3.
constexpr int blend_of(int k, int t) {
    int imm = 0;
    for (int w = 0; w < 8; ++w) imm |= (8 * k + w) % 3 == t ? 1 << w : 0;
    return imm;
}

template <int K>
YUVRGB_SSE41 inline __m128i piece(__m128i t0, __m128i t1, __m128i t2) {
    return _mm_blend_epi16(_mm_blend_epi16(t0, t1, blend_of(K, 1)), t2, blend_of(K, 2));
}

// Stores 16 pixels (48 bytes) from the even and odd halves of the
// components of their byte 0, 1 and 2.
YUVRGB_SSE41 inline void store_pixels(uint8_t* out, __m128i c0_even, __m128i c0_odd, __m128i c1_even,
                                      __m128i c1_odd, __m128i c2_even, __m128i c2_odd) {
    const __m128i t0 = _mm_shuffle_epi8(_mm_packus_epi16(c0_even, c1_even), shuffle_mask(0));
    const __m128i t1 = _mm_shuffle_epi8(_mm_packus_epi16(c2_even, c0_odd), shuffle_mask(1));
    const __m128i t2 = _mm_shuffle_epi8(_mm_packus_epi16(c1_odd, c2_odd), shuffle_mask(2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), piece<0>(t0, t1, t2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), piece<1>(t0, t1, t2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), piece<2>(t0, t1, t2));
}

// Converts 16 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_SSE41 inline void convert_16(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                    uint8_t* out) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i yq_even, yq_odd, ry_even, ry_odd;
    if (Studio) {
        yq_even = _mm_and_si128(y8, _mm_set1_epi16(0xff));
        yq_odd = _mm_srli_epi16(y8, 8);
        ry_even = ry_odd = yq_even;
    } else {
        // Byte products summed in pairs: 2 Y of the even and of the odd pixels.
        split_luma(_mm_maddubs_epi16(y8, _mm_set1_epi16(2)), &yq_even, &ry_even);
        split_luma(_mm_maddubs_epi16(y8, _mm_set1_epi16(2 << 8)), &yq_odd, &ry_odd);
    }
    const __m128i r_even = component<Studio>(yq_even, ry_even, c.r);
    const __m128i r_odd = component<Studio>(yq_odd, ry_odd, c.r);
    const __m128i b_even = component<Studio>(yq_even, ry_even, c.b);
    const __m128i b_odd = component<Studio>(yq_odd, ry_odd, c.b);
    const __m128i g_even = component<Studio>(yq_even, ry_even, c.g);
    const __m128i g_odd = component<Studio>(yq_odd, ry_odd, c.g);
    Bgr ? store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
        : store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
    if (!Studio) {
        const __m128i half_even = _mm_cmpeq_epi16(ry_even, c.green_half);
        const __m128i half_odd = _mm_cmpeq_epi16(ry_odd, c.green_half);
        const __m128i any = _mm_or_si128(half_even, half_odd);
        if (!_mm_testz_si128(any, any)) {
            alignas(16) int16_t halves[2][8];
            _mm_store_si128(reinterpret_cast<__m128i*>(halves[0]), half_even);
            _mm_store_si128(reinterpret_cast<__m128i*>(halves[1]), half_odd);
            fix_full_green(halves[0], halves[1], 8, y, u, v, out);
        }
    }
}

// Steps whose chroma terms are computed ahead, in one run, before the rows
// use them: the default matrix's terms are long dependency chains, which
// overlap better in a run of their own.
template <bool Studio>
constexpr int steps_per_chunk = Studio ? 1 : 8;

// Converts the steps first .. first + count - 1 of one row.
template <bool Studio, bool Bgr>
YUVRGB_SSE41 inline void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v, const Chroma* chroma,
                                       int first, int count, uint8_t* out) {
    for (int j = 0; j < count; ++j) {
        const int s = first + j, x = 16 * s;
        convert_16<Studio, Bgr>(y + x, chroma[j], u + 8 * s, v + 8 * s, out + 3 * x);
        if (Studio && chroma[j].any_green_half) {
            alignas(16) int16_t halves[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(halves), chroma[j].green_halves);
            fix_green_samples(halves, 8, y + x, u + 8 * s, out + 3 * x);
        }
    }
}

template <bool Studio, bool Bgr>
YUVRGB_SSE41 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, uint8_t* out0, uint8_t* out1) {
    const HalfwayTables halfway = load_halfway_tables();
    const int steps = width / 2 / 8;
    constexpr int chunk = steps_per_chunk<Studio>;
    for (int first = 0; first < steps; first += chunk) {
        const int count = steps - first < chunk ? steps - first : chunk;
        Chroma chroma[chunk];
        for (int j = 0; j < count; ++j) {
            chroma[j] = chroma_terms<Studio>(u + 8 * (first + j), v + 8 * (first + j), halfway);
        }
        convert_steps<Studio, Bgr>(y0, u, v, chroma, first, count, out0);
        if (y1 != nullptr) convert_steps<Studio, Bgr>(y1, u, v, chroma, first, count, out1);
    }
    convert_row_pair_tail_reference(y0, y1, u, v, 16 * steps, width, chroma_width, ConvertOptions{Studio, Bgr}, out0,
                                    out1);
}

}  // namespace

void convert_row_pair_sse41(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
