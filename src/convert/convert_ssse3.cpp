// SSSE3 row kernel: the integer method of integer_forms.h, as the AVX2 kernel
// computes it, on 16 pixels of two rows per step from 8 chroma samples. The
// byte shuffle (pshufb) reads the halfway tables and lays the pixels out.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_X86

#include <tmmintrin.h>

#define YUVRGB_SSSE3 __attribute__((target("ssse3")))

namespace {

// The luma of 16 pixels is split into its even and its odd pixels, 8 each in
// 16-bit lanes: lane j of both halves then takes chroma sample j.

// Per-chroma terms of one component for 8 samples: Ci and 999 - Cf.
struct Terms {
    __m128i ci, carry;
};

// -1 where the halfway bit of sample s (bytes) is clear, 0 where it is set,
// from the tables of HalfwayColumns: pshufb reads byte s & 15 and yields
// zero where bit 7 of its index is set, so each table answers only for its
// own half.
YUVRGB_SSSE3 inline __m128i halfway_clear(__m128i s, const uint8_t* low, const uint8_t* high) {
    const __m128i column =
        _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)), s),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)),
                                      _mm_xor_si128(s, _mm_set1_epi8(-128))));
    const __m128i bit_of = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i bit = _mm_shuffle_epi8(bit_of, _mm_and_si128(_mm_srli_epi16(s, 4), _mm_set1_epi8(0x0f)));
    return _mm_cmpeq_epi8(_mm_and_si128(column, bit), _mm_setzero_si128());
}

// A constant the compiler must keep as it is: it would otherwise turn each
// multiply by it into a longer run of shifts and adds.
YUVRGB_SSSE3 inline __m128i opaque_epi16(int16_t value) {
    __m128i v = _mm_set1_epi16(value);
    __asm__("" : "+x"(v));
    return v;
}

// `clear` is -1 where d = 0 and 0 where d = 1, so d = clear + 1; forms
// without halfway bits leave it out.
template <const OneSampleForm& F>
YUVRGB_SSSE3 inline Terms one_sample_terms(__m128i s, __m128i clear = _mm_setzero_si128()) {
    const __m128i scaled = _mm_mullo_epi16(s, opaque_epi16(F.scale));
    // a s + b - d = a s + b - 1 - clear.
    const __m128i dividend = F.halfway_in_dividend
                                 ? _mm_sub_epi16(_mm_add_epi16(scaled, _mm_set1_epi16(F.offset - 1)), clear)
                                 : _mm_add_epi16(scaled, _mm_set1_epi16(F.offset));
    const __m128i high = _mm_mulhi_epi16(dividend, _mm_set1_epi16(F.multiplier));
    const __m128i ci = F.shift == 0 ? high : _mm_srai_epi16(high, F.shift);
    const __m128i k =
        _mm_sub_epi16(_mm_mullo_epi16(ci, opaque_epi16(1000)), _mm_mullo_epi16(s, opaque_epi16(F.coefficient)));
    return Terms{ci, _mm_add_epi16(F.halfway ? _mm_add_epi16(k, clear) : k, _mm_set1_epi16(carry_rest(F)))};
}

// Also -Cf modulo 2^16, which tells where G lies on a half.
template <const GreenForm& F>
YUVRGB_SSSE3 inline Terms green_terms(__m128i v, __m128i u, __m128i* minus_cf) {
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
    // Studio matrix: 2 bits for each sample whose G lies on a half for every Y.
    uint32_t green_halves = 0;
};

template <bool Studio>
YUVRGB_SSSE3 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v) {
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
        c.green_halves = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(minus_cf, zero)));
        c.r = one_sample_terms<studio_red_form>(v16);
        c.b = one_sample_terms<studio_blue_form>(u16);
    } else {
        // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction turns
        // it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
        __m128i minus_cf;
        c.g = green_terms<green_form>(v16, u16, &minus_cf);
        c.green_half = _mm_subs_epu16(minus_cf, _mm_set1_epi16(static_cast<int16_t>(65536 - 1000)));
        const HalfwayColumns& h = halfway_columns();
        const __m128i red_clear = halfway_clear(v8, h.red_low, h.red_high);
        const __m128i blue_clear = halfway_clear(u8, h.blue_low, h.blue_high);
        c.r = one_sample_terms<red_form>(v16, _mm_unpacklo_epi8(red_clear, red_clear));
        c.b = one_sample_terms<blue_form>(u16, _mm_unpacklo_epi8(blue_clear, blue_clear));
    }
    return c;
}

// One component of 8 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
YUVRGB_SSSE3 inline __m128i component(__m128i yq, __m128i ry, const Terms& t) {
    const __m128i sum = _mm_add_epi16(yq, t.ci);
    if (Studio) return sum;
    return _mm_sub_epi16(sum, _mm_cmpgt_epi16(ry, t.carry));
}

// Y + Qy and Ry of 164 Y = 1000 Qy + Ry for 8 pixels.
YUVRGB_SSSE3 inline void split_luma(__m128i y, __m128i* yq, __m128i* ry) {
    const __m128i qy = _mm_mulhi_epu16(y, _mm_set1_epi16(luma_multiplier));
    *ry = _mm_sub_epi16(_mm_mullo_epi16(y, opaque_epi16(164)), _mm_mullo_epi16(qy, opaque_epi16(1000)));
    *yq = _mm_add_epi16(y, qy);
}

// Packing a component's even and odd halves gives the bytes of pixels 0, 2,
// .. 14, then 1, 3, .. 15. Output piece k (bytes 16 k .. 16 k + 15) takes
// from each component the bytes that fall in it, one shuffle each, which
// leaves zeros elsewhere: masks[k][c].
struct StoreMasks {
    alignas(16) int8_t m[3][3][16];
};

constexpr StoreMasks make_store_masks() {
    StoreMasks masks{};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 16; ++i) {
            const int pixel = (16 * k + i) / 3, component = (16 * k + i) % 3;
            for (int c = 0; c < 3; ++c) {
                const int from = pixel % 2 == 0 ? pixel / 2 : 8 + pixel / 2;
                masks.m[k][c][i] = static_cast<int8_t>(c == component ? from : -128);
            }
        }
    }
    return masks;
}

constexpr StoreMasks store_masks = make_store_masks();

YUVRGB_SSSE3 inline __m128i piece(int k, __m128i s0, __m128i s1, __m128i s2) {
    const auto mask = [k](int c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(store_masks.m[k][c])); };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(s0, mask(0)), _mm_shuffle_epi8(s1, mask(1))),
                        _mm_shuffle_epi8(s2, mask(2)));
}

// Stores 16 pixels (48 bytes) from the even and odd halves of the
// components of their byte 0, 1 and 2.
YUVRGB_SSSE3 inline void store_pixels(uint8_t* out, __m128i c0_even, __m128i c0_odd, __m128i c1_even,
                                      __m128i c1_odd, __m128i c2_even, __m128i c2_odd) {
    const __m128i s0 = _mm_packus_epi16(c0_even, c0_odd);
    const __m128i s1 = _mm_packus_epi16(c1_even, c1_odd);
    const __m128i s2 = _mm_packus_epi16(c2_even, c2_odd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), piece(0, s0, s1, s2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), piece(1, s0, s1, s2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), piece(2, s0, s1, s2));
}

// The default matrix's halfway roundings of G for the 8 chroma samples of a
// step; looked up only for steps that meet a half.
struct GreenDown {
    bool ready = false;
    __m128i bits;
};

YUVRGB_SSSE3 inline void load_green_down(const uint8_t* u, const uint8_t* v, GreenDown* down) {
    const uint8_t* table = green_halfway_down().full;
    alignas(16) int16_t bits[8];
    for (int j = 0; j < 8; ++j) bits[j] = static_cast<int16_t>(table_bit(table, u[j], v[j]));
    *down = GreenDown{true, _mm_load_si128(reinterpret_cast<const __m128i*>(bits))};
}

// Converts 16 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_SSSE3 inline void convert_16(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                    GreenDown* down, uint8_t* out) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i y_even = _mm_and_si128(y8, _mm_set1_epi16(0xff));
    const __m128i y_odd = _mm_srli_epi16(y8, 8);
    __m128i yq_even = y_even, yq_odd = y_odd, ry_even = y_even, ry_odd = y_odd;
    if (!Studio) {
        split_luma(y_even, &yq_even, &ry_even);
        split_luma(y_odd, &yq_odd, &ry_odd);
    }
    const __m128i r_even = component<Studio>(yq_even, ry_even, c.r);
    const __m128i r_odd = component<Studio>(yq_odd, ry_odd, c.r);
    const __m128i b_even = component<Studio>(yq_even, ry_even, c.b);
    const __m128i b_odd = component<Studio>(yq_odd, ry_odd, c.b);
    __m128i g_even = component<Studio>(yq_even, ry_even, c.g);
    __m128i g_odd = component<Studio>(yq_odd, ry_odd, c.g);
    if (!Studio) {
        const __m128i half_even = _mm_cmpeq_epi16(ry_even, c.green_half);
        const __m128i half_odd = _mm_cmpeq_epi16(ry_odd, c.green_half);
        if (_mm_movemask_epi8(_mm_or_si128(half_even, half_odd)) != 0) {
            if (!down->ready) load_green_down(u, v, down);
            g_even = _mm_sub_epi16(g_even, _mm_and_si128(half_even, down->bits));
            g_odd = _mm_sub_epi16(g_odd, _mm_and_si128(half_odd, down->bits));
        }
    }
    Bgr ? store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
        : store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
}

// Steps whose chroma terms are computed ahead, in one run, before the rows
// use them: the default matrix's terms are long dependency chains, which
// overlap better in a run of their own.
template <bool Studio>
constexpr int steps_per_chunk = Studio ? 1 : 8;

// Converts the steps first .. first + count - 1 of one row.
template <bool Studio, bool Bgr>
YUVRGB_SSSE3 inline void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v, const Chroma* chroma,
                                       GreenDown* down, int first, int count, uint8_t* out) {
    for (int j = 0; j < count; ++j) {
        const int s = first + j, x = 16 * s;
        convert_16<Studio, Bgr>(y + x, chroma[j], u + 8 * s, v + 8 * s, &down[j], out + 3 * x);
        if (Studio && chroma[j].green_halves != 0) {
            fix_green_samples(chroma[j].green_halves, y + x, u + 8 * s, out + 3 * x);
        }
    }
}

template <bool Studio, bool Bgr>
YUVRGB_SSSE3 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, uint8_t* out0, uint8_t* out1) {
    const int steps = width / 2 / 8;
    constexpr int chunk = steps_per_chunk<Studio>;
    for (int first = 0; first < steps; first += chunk) {
        const int count = steps - first < chunk ? steps - first : chunk;
        Chroma chroma[chunk];
        GreenDown down[chunk];
        for (int j = 0; j < count; ++j) chroma[j] = chroma_terms<Studio>(u + 8 * (first + j), v + 8 * (first + j));
        convert_steps<Studio, Bgr>(y0, u, v, chroma, down, first, count, out0);
        if (y1 != nullptr) convert_steps<Studio, Bgr>(y1, u, v, chroma, down, first, count, out1);
    }
    const ConvertOptions options{Studio, Bgr};
    convert_columns_reference(y0, u, v, 16 * steps, width, chroma_width, options, out0);
    if (y1 != nullptr) convert_columns_reference(y1, u, v, 16 * steps, width, chroma_width, options, out1);
}

}  // namespace

void convert_row_pair_ssse3(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
