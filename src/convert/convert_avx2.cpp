// AVX2 row kernel: 32 pixels of two rows per step, from 16 chroma samples,
// with the integer method of integer_forms.h. R and B take their halfway
// roundings per chroma sample (HalfwayDown, subtracted as one unit of M); for
// G the lanes that hit a half are found per pixel and corrected from the
// tables of GreenHalfwayDown. Each step's chroma terms serve both rows.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_X86

#include <immintrin.h>

#define YUVRGB_AVX2 __attribute__((target("avx2")))

namespace {

// The luma of 32 pixels is split into its even and its odd pixels, 16 each
// in 16-bit lanes: lane j of both halves then takes chroma sample j, so the
// per-chroma terms are used as they come, in the samples' natural order.

// Per-chroma terms of one component for 16 samples: Ci and 999 - Cf.
struct Terms {
    __m256i ci, carry;
};

// For 16 samples s = 16 h + l in each 128-bit lane (each lane with its own
// table): -1 where the halfway bit of s is clear, 0 where it is set (bytes).
// Byte l of `low` holds the bits of h < 8, bit h; byte l of `high` those of
// h >= 8, bit h - 8. pshufb reads byte l (the low four bits of its index)
// and yields zero where bit 7 of the index is set, so each table answers
// only for its own half.
YUVRGB_AVX2 inline __m256i halfway_clear(__m256i samples, __m256i low, __m256i high) {
    const __m256i column = _mm256_or_si256(_mm256_shuffle_epi8(low, samples),
                                           _mm256_shuffle_epi8(high, _mm256_xor_si256(samples, _mm256_set1_epi8(-128))));
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                            16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i h = _mm256_and_si256(_mm256_srli_epi16(samples, 4), _mm256_set1_epi8(0x0f));
    const __m256i bit = _mm256_shuffle_epi8(bit_of, h);
    return _mm256_cmpeq_epi8(_mm256_and_si256(column, bit), _mm256_setzero_si256());
}

// A constant the compiler must keep as it is: it would otherwise turn each
// multiply by it into a longer run of shifts and adds.
YUVRGB_AVX2 inline __m256i opaque_epi16(int16_t value) {
    __m256i v = _mm256_set1_epi16(value);
    __asm__("" : "+x"(v));
    return v;
}

// `clear` is -1 where d = 0 and 0 where d = 1, so d = clear + 1; forms
// without halfway bits leave it out.
template <const OneSampleForm& F>
YUVRGB_AVX2 inline Terms one_sample_terms(__m256i s, __m256i clear = _mm256_setzero_si256()) {
    const __m256i scaled = _mm256_mullo_epi16(s, opaque_epi16(F.scale));
    // a s + b - d = a s + b - 1 - clear.
    const __m256i dividend = F.halfway_in_dividend
                                 ? _mm256_sub_epi16(_mm256_add_epi16(scaled, _mm256_set1_epi16(F.offset - 1)), clear)
                                 : _mm256_add_epi16(scaled, _mm256_set1_epi16(F.offset));
    const __m256i high = _mm256_mulhi_epi16(dividend, _mm256_set1_epi16(F.multiplier));
    const __m256i ci = F.shift == 0 ? high : _mm256_srai_epi16(high, F.shift);
    const __m256i k = _mm256_sub_epi16(_mm256_mullo_epi16(ci, opaque_epi16(1000)),
                                       _mm256_mullo_epi16(s, opaque_epi16(F.coefficient)));
    // + d = + clear + 1.
    const int16_t rest = static_cast<int16_t>(carry_rest(F) + F.halfway);
    return Terms{ci, _mm256_add_epi16(F.halfway ? _mm256_add_epi16(k, clear) : k, _mm256_set1_epi16(rest))};
}

// Also -Cf modulo 2^16, which tells where G lies on a half.
template <const GreenForm& F>
YUVRGB_AVX2 inline Terms green_terms(__m256i v, __m256i u, __m256i* minus_cf) {
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(v, opaque_epi16(F.a)), _mm256_set1_epi16(F.b));
    const __m256i u_part = _mm256_mullo_epi16(u, opaque_epi16(F.c));
    const __m256i p8 = _mm256_add_epi16(u_part, _mm256_srli_epi16(x, F.s));
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(p8, _mm256_set1_epi16(static_cast<int16_t>(by_125_multiplier))), 6);
    const __m256i p = _mm256_add_epi16(_mm256_slli_epi16(x, 3 - F.s), _mm256_slli_epi16(u_part, 3));
    *minus_cf = _mm256_sub_epi16(_mm256_mullo_epi16(q, opaque_epi16(1000)), p);
    const __m256i ci = _mm256_sub_epi16(_mm256_add_epi16(q, _mm256_set1_epi16(F.whole)), _mm256_add_epi16(v, u));
    return Terms{ci, _mm256_add_epi16(*minus_cf, _mm256_set1_epi16(999))};
}

// The halfway roundings in the layout of halfway_clear: red (indexed by V)
// in the low lane, blue (indexed by U) in the high lane.
struct HalfwayTables {
    __m256i low, high;
};

YUVRGB_AVX2 inline __m256i lanes_of(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

YUVRGB_AVX2 inline HalfwayTables load_halfway_tables() {
    const HalfwayColumns& c = halfway_columns();
    return HalfwayTables{lanes_of(c.red_low, c.blue_low), lanes_of(c.red_high, c.blue_high)};
}

// The three components of 16 chroma samples, and where G lies on a half.
struct Chroma {
    Terms r, g, b;
    // Default matrix: G lies on a half where Ry == (1000 - Cf) mod 1000.
    __m256i green_half;
    // Studio matrix: -1 for each sample whose G lies on a half for every Y,
    // and whether any does.
    __m256i green_halves;
    bool any_green_half = false;
};

template <bool Studio>
YUVRGB_AVX2 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v, const HalfwayTables& halfway) {
    const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m256i v16 = _mm256_cvtepu8_epi16(v8), u16 = _mm256_cvtepu8_epi16(u8);
    Chroma c;
    if (Studio) {
        // No R lies on a half; B does only at U = 3 and 253, and there the
        // doubles round up like K does.
        // Cf = 0 puts G on a half for every Y.
        __m256i minus_cf;
        c.g = green_terms<studio_green_form>(v16, u16, &minus_cf);
        c.green_halves = _mm256_cmpeq_epi16(minus_cf, _mm256_setzero_si256());
        c.any_green_half = !_mm256_testz_si256(c.green_halves, c.green_halves);
        c.r = one_sample_terms<studio_red_form>(v16);
        c.b = one_sample_terms<studio_blue_form>(u16);
    } else {
        // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction turns
        // it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
        __m256i minus_cf;
        c.g = green_terms<green_form>(v16, u16, &minus_cf);
        c.green_half = _mm256_subs_epu16(minus_cf, _mm256_set1_epi16(static_cast<int16_t>(65536 - 1000)));
        const __m256i clear =
            halfway_clear(_mm256_inserti128_si256(_mm256_castsi128_si256(v8), u8, 1), halfway.low, halfway.high);
        c.r = one_sample_terms<red_form>(v16, _mm256_cvtepi8_epi16(_mm256_castsi256_si128(clear)));
        c.b = one_sample_terms<blue_form>(u16, _mm256_cvtepi8_epi16(_mm256_extracti128_si256(clear, 1)));
    }
    return c;
}

// One component of 16 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
YUVRGB_AVX2 inline __m256i component(__m256i yq, __m256i ry, const Terms& t) {
    const __m256i sum = _mm256_add_epi16(yq, t.ci);
    if (Studio) return sum;
    return _mm256_sub_epi16(sum, _mm256_cmpgt_epi16(ry, t.carry));
}

// Y + Qy and Ry = 1164 Y - 1000 (Y + Qy) for 16 pixels, from 2 Y.
YUVRGB_AVX2 inline void split_luma(__m256i y2, __m256i* yq, __m256i* ry) {
    *yq = _mm256_mulhi_epu16(y2, _mm256_set1_epi16(static_cast<int16_t>(luma_plus_multiplier)));
    *ry = _mm256_sub_epi16(_mm256_mullo_epi16(y2, opaque_epi16(half_luma_coefficient)), _mm256_mullo_epi16(*yq, opaque_epi16(1000)));
}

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

YUVRGB_AVX2 inline __m256i mask(int index) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(interleave_masks.m[index]));
}

YUVRGB_AVX2 inline __m256i piece(int k, __m256i s0, __m256i s1, __m256i s2) {
    return _mm256_blendv_epi8(_mm256_blendv_epi8(s0, s1, mask(3 + 2 * k)), s2, mask(4 + 2 * k));
}

// Stores 32 pixels (96 bytes) from the even and odd halves of the
// components of their byte 0, 1 and 2.
YUVRGB_AVX2 inline void store_pixels(uint8_t* out, __m256i c0_even, __m256i c0_odd, __m256i c1_even,
                                     __m256i c1_odd, __m256i c2_even, __m256i c2_odd) {
    const __m256i s0 = _mm256_shuffle_epi8(_mm256_packus_epi16(c0_even, c0_odd), mask(0));
    const __m256i s1 = _mm256_shuffle_epi8(_mm256_packus_epi16(c1_even, c1_odd), mask(1));
    const __m256i s2 = _mm256_shuffle_epi8(_mm256_packus_epi16(c2_even, c2_odd), mask(2));
    const __m256i p0 = piece(0, s0, s1, s2), p1 = piece(1, s0, s1, s2), p2 = piece(2, s0, s1, s2);
    // Each lane holds 48 bytes of its own 16 pixels.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(p2, p0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(p1, p2, 0x31));
}

// Converts 32 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_AVX2 inline void convert_32(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                   uint8_t* out) {
    const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    __m256i yq_even, yq_odd, ry_even, ry_odd;
    if (Studio) {
        yq_even = _mm256_and_si256(y8, _mm256_set1_epi16(0xff));
        yq_odd = _mm256_srli_epi16(y8, 8);
        ry_even = ry_odd = yq_even;
    } else {
        // Byte products summed in pairs: 2 Y of the even and of the odd pixels.
        split_luma(_mm256_maddubs_epi16(y8, _mm256_set1_epi16(2)), &yq_even, &ry_even);
        split_luma(_mm256_maddubs_epi16(y8, _mm256_set1_epi16(2 << 8)), &yq_odd, &ry_odd);
    }
    const __m256i r_even = component<Studio>(yq_even, ry_even, c.r);
    const __m256i r_odd = component<Studio>(yq_odd, ry_odd, c.r);
    const __m256i b_even = component<Studio>(yq_even, ry_even, c.b);
    const __m256i b_odd = component<Studio>(yq_odd, ry_odd, c.b);
    const __m256i g_even = component<Studio>(yq_even, ry_even, c.g);
    const __m256i g_odd = component<Studio>(yq_odd, ry_odd, c.g);
    Bgr ? store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
        : store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
    if (!Studio) {
        const __m256i half_even = _mm256_cmpeq_epi16(ry_even, c.green_half);
        const __m256i half_odd = _mm256_cmpeq_epi16(ry_odd, c.green_half);
        const __m256i any = _mm256_or_si256(half_even, half_odd);
        if (!_mm256_testz_si256(any, any)) {
            alignas(32) int16_t halves[2][16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(halves[0]), half_even);
            _mm256_store_si256(reinterpret_cast<__m256i*>(halves[1]), half_odd);
            fix_full_green(halves[0], halves[1], 16, y, u, v, out);
        }
    }
}

// Steps whose chroma terms are computed ahead, in one run, before the rows
// use them. The default matrix's terms are long dependency chains, which
// overlap better in a run of their own (measured about 10% faster than step
// by step); the studio matrix's are short, and storing them costs more than
// it saves.
template <bool Studio>
constexpr int steps_per_chunk = Studio ? 1 : 8;

// Converts the steps first .. first + count - 1 of one row.
template <bool Studio, bool Bgr>
YUVRGB_AVX2 inline void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v, const Chroma* chroma,
                                      int first, int count, uint8_t* out) {
    for (int j = 0; j < count; ++j) {
        const int s = first + j, x = 32 * s;
        convert_32<Studio, Bgr>(y + x, chroma[j], u + 16 * s, v + 16 * s, out + 3 * x);
        if (Studio && chroma[j].any_green_half) {
            alignas(32) int16_t halves[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(halves), chroma[j].green_halves);
            fix_green_samples(halves, 16, y + x, u + 16 * s, out + 3 * x);
        }
    }
}

template <bool Studio, bool Bgr>
YUVRGB_AVX2 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                          int chroma_width, uint8_t* out0, uint8_t* out1) {
    const HalfwayTables halfway = load_halfway_tables();
    const int steps = width / 2 / 16;
    constexpr int chunk = steps_per_chunk<Studio>;
    for (int first = 0; first < steps; first += chunk) {
        const int count = steps - first < chunk ? steps - first : chunk;
        Chroma chroma[chunk];
        for (int j = 0; j < count; ++j) {
            chroma[j] = chroma_terms<Studio>(u + 16 * (first + j), v + 16 * (first + j), halfway);
        }
        convert_steps<Studio, Bgr>(y0, u, v, chroma, first, count, out0);
        if (y1 != nullptr) convert_steps<Studio, Bgr>(y1, u, v, chroma, first, count, out1);
    }
    convert_row_pair_tail_reference(y0, y1, u, v, 32 * steps, width, chroma_width, ConvertOptions{Studio, Bgr}, out0,
                                    out1);
}

}  // namespace

void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
