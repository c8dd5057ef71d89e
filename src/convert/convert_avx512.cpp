// AVX-512 row kernel (AVX-512BW, VL and VBMI): 64 pixels of two rows per
// step, from 32 chroma samples, with the integer method of integer_forms.h
// as the AVX2 kernel computes it, in 32 lanes of 16 bits. Byte permutes
// (VBMI) read the halfway bits of R and B straight from HalfwayDown and lay
// the pixels out, three permutes less per 32 pixels than AVX2's shuffles and
// blends; compares give masks, and masked adds apply them. G's halves are
// found per pixel and corrected from the tables of GreenHalfwayDown.
//
// A test build compiles this same source against an emulation of these
// instructions (tests/convert/avx512_emulated.h), so that the test of every
// triple runs on any CPU; it names the kernel and the target attribute.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_X86 || defined(YUVRGB_AVX512_EMULATED)

#ifndef YUVRGB_AVX512_EMULATED
#include <immintrin.h>
#define YUVRGB_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define YUVRGB_AVX512_KERNEL convert_row_pair_avx512
#endif

namespace {

// The luma of 64 pixels is split into its even and its odd pixels, 32 each
// in 16-bit lanes: lane j of both halves then takes chroma sample j.

// Per-chroma terms of one component for 32 samples: Ci and 999 - Cf.
struct Terms {
    __m512i ci, carry;
};

// A constant the compiler must keep as it is: it would otherwise turn each
// multiply by it into a longer run of shifts and adds.
YUVRGB_AVX512 inline __m512i opaque_epi16(int16_t value) {
    __m512i v = _mm512_set1_epi16(value);
#ifndef YUVRGB_AVX512_EMULATED
    __asm__("" : "+v"(v));
#endif
    return v;
}

// Where the halfway bit of each of 32 samples is set: bit (s & 7) of byte
// (s >> 3) of a 32-byte table, which one byte permute reads whole (it takes
// the low five bits of each index byte). (The permute is the zero-masking
// form with every lane kept: g++ 12 warns about the undefined source of the
// plain one.)
YUVRGB_AVX512 inline __mmask32 halfway_set(__m256i samples, __m256i table) {
    const __m256i column = _mm256_maskz_permutexvar_epi8(~__mmask32{0}, _mm256_srli_epi16(samples, 3), table);
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                            16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(samples, _mm256_set1_epi8(7)));
    return _mm256_cmpneq_epi8_mask(_mm256_and_si256(column, bit), _mm256_setzero_si256());
}

// `d` holds the halfway bit of each sample; forms without halfway bits
// leave it out.
template <const OneSampleForm& F>
YUVRGB_AVX512 inline Terms one_sample_terms(__m512i s, __mmask32 d = 0) {
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i scaled = _mm512_add_epi16(_mm512_mullo_epi16(s, opaque_epi16(F.scale)), _mm512_set1_epi16(F.offset));
    // a s + b - d.
    const __m512i dividend = F.halfway_in_dividend ? _mm512_mask_sub_epi16(scaled, d, scaled, one) : scaled;
    const __m512i high = _mm512_mulhi_epi16(dividend, _mm512_set1_epi16(F.multiplier));
    const __m512i ci = F.shift == 0 ? high : _mm512_srai_epi16(high, F.shift);
    const __m512i k = _mm512_add_epi16(_mm512_sub_epi16(_mm512_mullo_epi16(ci, opaque_epi16(1000)),
                                                        _mm512_mullo_epi16(s, opaque_epi16(F.coefficient))),
                                       _mm512_set1_epi16(carry_rest(F)));
    // + d.
    return Terms{ci, F.halfway ? _mm512_mask_add_epi16(k, d, k, one) : k};
}

// Also -Cf modulo 2^16, which tells where G lies on a half.
template <const GreenForm& F>
YUVRGB_AVX512 inline Terms green_terms(__m512i v, __m512i u, __m512i* minus_cf) {
    const __m512i x = _mm512_add_epi16(_mm512_mullo_epi16(v, opaque_epi16(F.a)), _mm512_set1_epi16(F.b));
    const __m512i u_part = _mm512_mullo_epi16(u, opaque_epi16(F.c));
    const __m512i p8 = _mm512_add_epi16(u_part, _mm512_srli_epi16(x, F.s));
    const __m512i q = _mm512_srli_epi16(
        _mm512_mulhi_epu16(p8, _mm512_set1_epi16(static_cast<int16_t>(by_125_multiplier))), 6);
    const __m512i p = _mm512_add_epi16(_mm512_slli_epi16(x, 3 - F.s), _mm512_slli_epi16(u_part, 3));
    *minus_cf = _mm512_sub_epi16(_mm512_mullo_epi16(q, opaque_epi16(1000)), p);
    const __m512i ci = _mm512_sub_epi16(_mm512_add_epi16(q, _mm512_set1_epi16(F.whole)), _mm512_add_epi16(v, u));
    return Terms{ci, _mm512_add_epi16(*minus_cf, _mm512_set1_epi16(999))};
}

// HalfwayDown's two tables, loaded once a row.
struct HalfwayTables {
    __m256i red, blue;
};

YUVRGB_AVX512 inline HalfwayTables load_halfway_tables() {
    const HalfwayDown& h = halfway_down();
    return HalfwayTables{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h.red)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h.blue))};
}

// The three components of 32 chroma samples, and where G lies on a half.
struct Chroma {
    Terms r, g, b;
    // Default matrix: G lies on a half where Ry == (1000 - Cf) mod 1000.
    __m512i green_half;
    // Studio matrix: the samples whose G lies on a half for every Y.
    __mmask32 green_halves = 0;
};

template <bool Studio>
YUVRGB_AVX512 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v, const HalfwayTables& halfway) {
    const __m256i u8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
    const __m256i v8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    const __m512i v16 = _mm512_cvtepu8_epi16(v8), u16 = _mm512_cvtepu8_epi16(u8);
    Chroma c;
    __m512i minus_cf;
    if (Studio) {
        // No R lies on a half; B does only at U = 3 and 253, and there the
        // doubles round up like K does. Cf = 0 puts G on a half for every Y.
        c.g = green_terms<studio_green_form>(v16, u16, &minus_cf);
        c.green_halves = _mm512_cmpeq_epi16_mask(minus_cf, _mm512_setzero_si512());
        c.r = one_sample_terms<studio_red_form>(v16);
        c.b = one_sample_terms<studio_blue_form>(u16);
    } else {
        // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction turns
        // it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
        c.g = green_terms<green_form>(v16, u16, &minus_cf);
        c.green_half = _mm512_subs_epu16(minus_cf, _mm512_set1_epi16(static_cast<int16_t>(65536 - 1000)));
        c.r = one_sample_terms<red_form>(v16, halfway_set(v8, halfway.red));
        c.b = one_sample_terms<blue_form>(u16, halfway_set(u8, halfway.blue));
    }
    return c;
}

// One component of 32 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
YUVRGB_AVX512 inline __m512i component(__m512i yq, __m512i ry, const Terms& t) {
    const __m512i sum = _mm512_add_epi16(yq, t.ci);
    if (Studio) return sum;
    return _mm512_mask_add_epi16(sum, _mm512_cmpgt_epi16_mask(ry, t.carry), sum, _mm512_set1_epi16(1));
}

// Y + Qy and Ry = 1164 Y - 1000 (Y + Qy) for 32 pixels, from 2 Y.
YUVRGB_AVX512 inline void split_luma(__m512i y2, __m512i* yq, __m512i* ry) {
    *yq = _mm512_mulhi_epu16(y2, _mm512_set1_epi16(static_cast<int16_t>(luma_plus_multiplier)));
    *ry = _mm512_sub_epi16(_mm512_mullo_epi16(y2, opaque_epi16(half_luma_coefficient)),
                           _mm512_mullo_epi16(*yq, opaque_epi16(1000)));
}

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

YUVRGB_AVX512 inline __m512i permute(const uint8_t* index) {
    return _mm512_load_si512(reinterpret_cast<const void*>(index));
}

YUVRGB_AVX512 inline __m512i piece(int k, __m512i s0, __m512i s1, __m512i s2) {
    const InterleavePermutes& p = interleave_permutes;
    const __m512i first = _mm512_permutex2var_epi8(s0, permute(p.first[k]), s1);
    return _mm512_mask_permutexvar_epi8(first, p.from_third[k], permute(p.third[k]), s2);
}

// Stores 64 pixels (192 bytes) from the even and odd halves of the
// components of their byte 0, 1 and 2; packing clamps them to 0..255.
YUVRGB_AVX512 inline void store_pixels(uint8_t* out, __m512i c0_even, __m512i c0_odd, __m512i c1_even,
                                       __m512i c1_odd, __m512i c2_even, __m512i c2_odd) {
    const __m512i s0 = _mm512_packus_epi16(c0_even, c0_odd);
    const __m512i s1 = _mm512_packus_epi16(c1_even, c1_odd);
    const __m512i s2 = _mm512_packus_epi16(c2_even, c2_odd);
    for (int k = 0; k < 3; ++k) _mm512_storeu_si512(reinterpret_cast<void*>(out + 64 * k), piece(k, s0, s1, s2));
}

// Lanes of a mask as int16_t 0 or -1, for the fixes of halfway_tables.h.
YUVRGB_AVX512 inline void store_mask(int16_t* lanes, __mmask32 mask) {
    _mm512_storeu_si512(reinterpret_cast<void*>(lanes), _mm512_movm_epi16(mask));
}

// Converts 64 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_AVX512 inline void convert_64(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                     uint8_t* out) {
    const __m512i y8 = _mm512_loadu_si512(reinterpret_cast<const void*>(y));
    __m512i yq_even, yq_odd, ry_even, ry_odd;
    if (Studio) {
        yq_even = _mm512_and_si512(y8, _mm512_set1_epi16(0xff));
        yq_odd = _mm512_srli_epi16(y8, 8);
        ry_even = ry_odd = yq_even;
    } else {
        // Byte products summed in pairs: 2 Y of the even and of the odd pixels.
        split_luma(_mm512_maddubs_epi16(y8, _mm512_set1_epi16(2)), &yq_even, &ry_even);
        split_luma(_mm512_maddubs_epi16(y8, _mm512_set1_epi16(2 << 8)), &yq_odd, &ry_odd);
    }
    const __m512i r_even = component<Studio>(yq_even, ry_even, c.r);
    const __m512i r_odd = component<Studio>(yq_odd, ry_odd, c.r);
    const __m512i b_even = component<Studio>(yq_even, ry_even, c.b);
    const __m512i b_odd = component<Studio>(yq_odd, ry_odd, c.b);
    const __m512i g_even = component<Studio>(yq_even, ry_even, c.g);
    const __m512i g_odd = component<Studio>(yq_odd, ry_odd, c.g);
    Bgr ? store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
        : store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
    if (!Studio) {
        const __mmask32 half_even = _mm512_cmpeq_epi16_mask(ry_even, c.green_half);
        const __mmask32 half_odd = _mm512_cmpeq_epi16_mask(ry_odd, c.green_half);
        if ((half_even | half_odd) != 0) {
            int16_t halves[2][32];
            store_mask(halves[0], half_even);
            store_mask(halves[1], half_odd);
            fix_full_green(halves[0], halves[1], 32, y, u, v, out);
        }
    }
}

// Steps whose chroma terms are computed ahead, in one run, before the rows
// use them, as the AVX2 kernel does: the default matrix's terms are long
// dependency chains that overlap better in a run of their own.
template <bool Studio>
constexpr int steps_per_chunk = Studio ? 1 : 4;

// Converts the steps first .. first + count - 1 of one row.
template <bool Studio, bool Bgr>
YUVRGB_AVX512 inline void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v, const Chroma* chroma,
                                        int first, int count, uint8_t* out) {
    for (int j = 0; j < count; ++j) {
        const int s = first + j, x = 64 * s;
        convert_64<Studio, Bgr>(y + x, chroma[j], u + 32 * s, v + 32 * s, out + 3 * x);
        if (Studio && chroma[j].green_halves != 0) {
            int16_t halves[32];
            store_mask(halves, chroma[j].green_halves);
            fix_green_samples(halves, 32, y + x, u + 32 * s, out + 3 * x);
        }
    }
}

template <bool Studio, bool Bgr>
YUVRGB_AVX512 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, uint8_t* out0, uint8_t* out1) {
    const HalfwayTables halfway = load_halfway_tables();
    const int steps = width / 2 / 32;
    constexpr int chunk = steps_per_chunk<Studio>;
    for (int first = 0; first < steps; first += chunk) {
        const int count = steps - first < chunk ? steps - first : chunk;
        Chroma chroma[chunk];
        for (int j = 0; j < count; ++j) {
            chroma[j] = chroma_terms<Studio>(u + 32 * (first + j), v + 32 * (first + j), halfway);
        }
        convert_steps<Studio, Bgr>(y0, u, v, chroma, first, count, out0);
        if (y1 != nullptr) convert_steps<Studio, Bgr>(y1, u, v, chroma, first, count, out1);
    }
    convert_row_pair_tail_reference(y0, y1, u, v, 64 * steps, width, chroma_width, ConvertOptions{Studio, Bgr}, out0,
                                    out1);
}

}  // namespace

void YUVRGB_AVX512_KERNEL(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                          int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
