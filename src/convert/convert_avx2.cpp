// AVX2 row kernel: 32 pixels of two rows per step, from 16 chroma samples.
//
// Every coefficient has three decimals, so the exact value of a component is
// M / 1000 with an integer M, and the reference's rounding of it is
// floor((M + 500) / 1000), clamped. Its doubles differ from that only where
// M / 1000 lies exactly on a half. For R and B those halves are settled per
// chroma sample (table HalfwayDown, subtracted as one unit of M); for G the
// lanes that hit a half are found per pixel and corrected from the tables of
// GreenHalfwayDown.
//
// Default matrix: M + 500 = 1164 Y + K, K = chroma part - 18624 + 500, split
// per chroma sample as K = 1000 Ci + Cf (0 <= Cf < 1000), and per pixel
// 164 Y = 1000 Qy + Ry, so that
//     out = Y + Qy + Ci + (Ry + Cf >= 1000),
// and the carry is one compare of Ry with 999 - Cf. Studio matrix: the luma
// coefficient is 1, so out = Y + Ci.
#include "convert/convert_kernels.h"

#if YUVRGB_X86

#include <immintrin.h>

#define YUVRGB_AVX2 __attribute__((target("avx2")))

namespace {

// Per-chroma terms of one component for 16 samples, Ci and 999 - Cf, each
// doubled to the pixel order of the luma halves (pixels 0-7 and 16-23, then
// 8-15 and 24-31).
struct Terms {
    __m256i ci_lo, ci_hi, carry_lo, carry_hi;
};

YUVRGB_AVX2 inline __m256i double_lo(__m256i x) { return _mm256_unpacklo_epi16(x, x); }
YUVRGB_AVX2 inline __m256i double_hi(__m256i x) { return _mm256_unpackhi_epi16(x, x); }

// K = pairs . coefficients + constant, then Ci and Cf for 16 samples in
// their natural order. The float quotient is exact: K < 2^24, and 0.001f
// lies above 0.001 by less than the distance of any non-multiple to the next
// integer (checked by the exhaustive test).
YUVRGB_AVX2 inline void divide_by_thousand(__m256i pairs_lo, __m256i pairs_hi, __m256i coefficients,
                                           int32_t constant, __m256i* ci, __m256i* cf) {
    const __m256i offset = _mm256_set1_epi32(constant + k_offset);
    const __m256i k_lo = _mm256_add_epi32(_mm256_madd_epi16(pairs_lo, coefficients), offset);
    const __m256i k_hi = _mm256_add_epi32(_mm256_madd_epi16(pairs_hi, coefficients), offset);
    const __m256 thousandth = _mm256_set1_ps(0.001f);
    const __m256i q_lo = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(k_lo), thousandth));
    const __m256i q_hi = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(k_hi), thousandth));
    const __m256i thousand = _mm256_set1_epi32(1000);  // (1000, 0) pairs: q * 1000 as 32 bits
    const __m256i r_lo = _mm256_sub_epi32(k_lo, _mm256_madd_epi16(q_lo, thousand));
    const __m256i r_hi = _mm256_sub_epi32(k_hi, _mm256_madd_epi16(q_hi, thousand));
    *ci = _mm256_sub_epi16(_mm256_packs_epi32(q_lo, q_hi), _mm256_set1_epi16(k_offset / 1000));
    *cf = _mm256_packs_epi32(r_lo, r_hi);
}

YUVRGB_AVX2 inline __m256i coefficient_pair(int16_t first, int16_t second) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                             static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

YUVRGB_AVX2 inline Terms terms_of(__m256i pairs_lo, __m256i pairs_hi, __m256i coefficients, int32_t constant) {
    __m256i ci, cf;
    divide_by_thousand(pairs_lo, pairs_hi, coefficients, constant, &ci, &cf);
    const __m256i carry = _mm256_sub_epi16(_mm256_set1_epi16(999), cf);
    return Terms{double_lo(ci), double_hi(ci), double_lo(carry), double_hi(carry)};
}

// Looks up bit s of a 256-bit table for 16 samples s in each 128-bit lane
// (each lane with its own table); returns bytes 0 or 1.
YUVRGB_AVX2 inline __m256i table_bits(__m256i samples, __m256i table_lo, __m256i table_hi) {
    const __m256i index = _mm256_and_si256(_mm256_srli_epi16(samples, 3), _mm256_set1_epi8(0x1f));
    // pshufb yields zero where bit 7 of the index is set: each half of the
    // 32-byte table answers only for its own indexes.
    const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(table_lo, _mm256_add_epi8(index, _mm256_set1_epi8(0x70))),
                                          _mm256_shuffle_epi8(table_hi, _mm256_sub_epi8(index, _mm256_set1_epi8(0x10))));
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32,
                                            64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(samples, _mm256_set1_epi8(7)));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit), _mm256_set1_epi8(1));
}

// Tables of the halfway roundings: red (indexed by V) in the low lane, blue
// (indexed by U) in the high lane.
struct HalfwayTables {
    __m256i lo, hi;
};

YUVRGB_AVX2 inline HalfwayTables load_halfway_tables() {
    const HalfwayDown& h = halfway_down();
    const __m128i red_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.red));
    const __m128i red_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.red + 16));
    const __m128i blue_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.blue));
    const __m128i blue_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.blue + 16));
    return HalfwayTables{_mm256_inserti128_si256(_mm256_castsi128_si256(red_lo), blue_lo, 1),
                         _mm256_inserti128_si256(_mm256_castsi128_si256(red_hi), blue_hi, 1)};
}

// The three components of 16 chroma samples, and where G lies on a half.
struct Chroma {
    Terms r, g, b;
    // Default matrix: G lies on a half where Ry == (1000 - Cf) mod 1000.
    __m256i green_half_lo, green_half_hi;
    // Studio matrix: 2 bits for each sample whose G lies on a half for every Y.
    uint32_t green_halves = 0;
};

template <bool Studio>
YUVRGB_AVX2 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v, const HalfwayTables& halfway) {
    const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m256i bias = _mm256_set1_epi16(128);
    const __m256i cv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(v8), bias);
    const __m256i cu = _mm256_sub_epi16(_mm256_cvtepu8_epi16(u8), bias);
    const __m256i vu_lo = _mm256_unpacklo_epi16(cv, cu);
    const __m256i vu_hi = _mm256_unpackhi_epi16(cv, cu);
    const Matrix& m = Studio ? studio_matrix : full_matrix;
    Chroma c;
    __m256i ci, cf;
    divide_by_thousand(vu_lo, vu_hi, coefficient_pair(m.g_v, m.g_u), m.k_constant, &ci, &cf);
    const __m256i carry = _mm256_sub_epi16(_mm256_set1_epi16(999), cf);
    c.g = Terms{double_lo(ci), double_hi(ci), double_lo(carry), double_hi(carry)};
    if (Studio) {
        // Cf == 0 puts G on a half for every Y. No R lies on a half; B does
        // only at U = 3 and 253, and there the doubles round up like K does.
        c.green_halves = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(cf, _mm256_setzero_si256())));
        c.r = terms_of(vu_lo, vu_hi, coefficient_pair(m.r_v, 0), m.k_constant);
        c.b = terms_of(vu_lo, vu_hi, coefficient_pair(0, m.b_u), m.k_constant);
    } else {
        const __m256i half = _mm256_andnot_si256(_mm256_cmpeq_epi16(cf, _mm256_setzero_si256()),
                                                 _mm256_sub_epi16(_mm256_set1_epi16(1000), cf));
        c.green_half_lo = double_lo(half);
        c.green_half_hi = double_hi(half);
        // The halves of R and B that the doubles round down lose one unit of K.
        const __m256i down =
            table_bits(_mm256_inserti128_si256(_mm256_castsi128_si256(v8), u8, 1), halfway.lo, halfway.hi);
        const __m256i down_r = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(down));
        const __m256i down_b = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(down, 1));
        c.r = terms_of(_mm256_unpacklo_epi16(cv, down_r), _mm256_unpackhi_epi16(cv, down_r),
                       coefficient_pair(m.r_v, -1), m.k_constant);
        c.b = terms_of(_mm256_unpacklo_epi16(cu, down_b), _mm256_unpackhi_epi16(cu, down_b),
                       coefficient_pair(m.b_u, -1), m.k_constant);
    }
    return c;
}

// A constant the compiler must keep as it is: it would otherwise turn each
// multiply by it into a longer run of shifts and adds.
YUVRGB_AVX2 inline __m256i opaque_epi16(int16_t value) {
    __m256i v = _mm256_set1_epi16(value);
    __asm__("" : "+x"(v));
    return v;
}

// One component of 16 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
YUVRGB_AVX2 inline __m256i component(__m256i yq, __m256i ry, __m256i ci, __m256i carry) {
    const __m256i sum = _mm256_add_epi16(yq, ci);
    if (Studio) return sum;
    return _mm256_sub_epi16(sum, _mm256_cmpgt_epi16(ry, carry));
}

// Y + Qy and Ry of 164 Y = 1000 Qy + Ry for 16 pixels. 10748 / 2^16 lies so
// close above 0.164 that the multiply-high gives Qy for every Y.
YUVRGB_AVX2 inline void split_luma(__m256i y, __m256i* yq, __m256i* ry) {
    const __m256i qy = _mm256_mulhi_epu16(y, _mm256_set1_epi16(10748));
    *ry = _mm256_sub_epi16(_mm256_mullo_epi16(y, opaque_epi16(164)), _mm256_mullo_epi16(qy, opaque_epi16(1000)));
    *yq = _mm256_add_epi16(y, qy);
}

// Packed pixels from three components in 16-bit lanes, per 128-bit lane of
// 16 pixels: the bytes come from X = (c0, c1) of pixels 0-7, W = (c0, c1) of
// pixels 8-15 and Z = c2 of pixels 0-15, each packed with saturation. Masks
// of the three 16-byte pieces of a lane's 48 bytes: [piece][source][byte].
struct InterleaveMasks {
    alignas(32) int8_t m[3][3][32];
};

constexpr InterleaveMasks make_interleave_masks() {
    InterleaveMasks masks{};
    for (int piece = 0; piece < 3; ++piece) {
        for (int k = 0; k < 16; ++k) {
            const int at = 16 * piece + k, p = at / 3, comp = at % 3;
            // Source 0 is X, 1 is W, 2 is Z; the other two give zero here.
            const int source = comp == 2 ? 2 : p < 8 ? 0 : 1;
            const int index = comp == 2 ? p : (p % 8) + 8 * comp;
            for (int s = 0; s < 3; ++s) {
                const int8_t value = s == source ? static_cast<int8_t>(index) : int8_t{-128};
                masks.m[piece][s][k] = value;
                masks.m[piece][s][k + 16] = value;
            }
        }
    }
    return masks;
}

constexpr InterleaveMasks interleave_masks = make_interleave_masks();

YUVRGB_AVX2 inline __m256i shuffled(int piece, int source, __m256i x) {
    return _mm256_shuffle_epi8(
        x, _mm256_load_si256(reinterpret_cast<const __m256i*>(interleave_masks.m[piece][source])));
}

// Stores 32 pixels (96 bytes) from the components of their byte 0, 1 and 2,
// each as two halves in the luma order.
YUVRGB_AVX2 inline void store_pixels(uint8_t* out, __m256i c0_lo, __m256i c0_hi, __m256i c1_lo, __m256i c1_hi,
                                     __m256i c2_lo, __m256i c2_hi) {
    const __m256i x = _mm256_packus_epi16(c0_lo, c1_lo);
    const __m256i w = _mm256_packus_epi16(c0_hi, c1_hi);
    const __m256i z = _mm256_packus_epi16(c2_lo, c2_hi);
    // Piece 0 holds pixels 0-5 and piece 2 pixels 10-15: neither needs all sources.
    const __m256i p0 = _mm256_or_si256(shuffled(0, 0, x), shuffled(0, 2, z));
    const __m256i p1 = _mm256_or_si256(_mm256_or_si256(shuffled(1, 0, x), shuffled(1, 1, w)), shuffled(1, 2, z));
    const __m256i p2 = _mm256_or_si256(shuffled(2, 1, w), shuffled(2, 2, z));
    // Each lane holds 48 bytes of its own 16 pixels.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(p2, p0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(p1, p2, 0x31));
}

// The default matrix's halfway roundings of G for the 16 chroma samples of a
// step, doubled like the terms; looked up only for steps that meet a half.
struct GreenDown {
    bool ready = false;
    __m256i lo, hi;
};

YUVRGB_AVX2 inline void load_green_down(const uint8_t* u, const uint8_t* v, GreenDown* down) {
    const uint8_t* table = green_halfway_down().full;
    alignas(32) int16_t bits[16];
    for (int j = 0; j < 16; ++j) bits[j] = static_cast<int16_t>(table_bit(table, u[j], v[j]));
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(bits));
    *down = GreenDown{true, double_lo(x), double_hi(x)};
}

// Converts 32 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_AVX2 inline void convert_32(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                   GreenDown* down, uint8_t* out) {
    const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y_lo = _mm256_unpacklo_epi8(y8, zero);  // pixels 0-7, 16-23
    const __m256i y_hi = _mm256_unpackhi_epi8(y8, zero);  // pixels 8-15, 24-31
    __m256i yq_lo = y_lo, yq_hi = y_hi, ry_lo = zero, ry_hi = zero;
    if (!Studio) {
        split_luma(y_lo, &yq_lo, &ry_lo);
        split_luma(y_hi, &yq_hi, &ry_hi);
    }
    const __m256i r_lo = component<Studio>(yq_lo, ry_lo, c.r.ci_lo, c.r.carry_lo);
    const __m256i r_hi = component<Studio>(yq_hi, ry_hi, c.r.ci_hi, c.r.carry_hi);
    const __m256i b_lo = component<Studio>(yq_lo, ry_lo, c.b.ci_lo, c.b.carry_lo);
    const __m256i b_hi = component<Studio>(yq_hi, ry_hi, c.b.ci_hi, c.b.carry_hi);
    __m256i g_lo = component<Studio>(yq_lo, ry_lo, c.g.ci_lo, c.g.carry_lo);
    __m256i g_hi = component<Studio>(yq_hi, ry_hi, c.g.ci_hi, c.g.carry_hi);
    if (!Studio) {
        const __m256i half_lo = _mm256_cmpeq_epi16(ry_lo, c.green_half_lo);
        const __m256i half_hi = _mm256_cmpeq_epi16(ry_hi, c.green_half_hi);
        const __m256i any = _mm256_or_si256(half_lo, half_hi);
        if (!_mm256_testz_si256(any, any)) {
            if (!down->ready) load_green_down(u, v, down);
            g_lo = _mm256_sub_epi16(g_lo, _mm256_and_si256(half_lo, down->lo));
            g_hi = _mm256_sub_epi16(g_hi, _mm256_and_si256(half_hi, down->hi));
        }
    }
    Bgr ? store_pixels(out, b_lo, b_hi, g_lo, g_hi, r_lo, r_hi) : store_pixels(out, r_lo, r_hi, g_lo, g_hi, b_lo, b_hi);
}

// The studio matrix's samples with G on a half took it rounded up; where the
// doubles round it down, G is one less.
void fix_green_samples(uint32_t halves, const uint8_t* y, const uint8_t* u, uint8_t* out) {
    const uint8_t* table = green_halfway_down().studio;
    for (; halves != 0; halves &= halves - 1) {
        const int bit = __builtin_ctz(halves);
        if (bit % 2 != 0) continue;
        for (int p = bit; p < bit + 2; ++p) {
            out[3 * p + 1] = static_cast<uint8_t>(out[3 * p + 1] - table_bit(table, y[p], u[p / 2]));
        }
    }
}

template <bool Studio, bool Bgr>
YUVRGB_AVX2 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                          uint8_t* out0, uint8_t* out1) {
    const HalfwayTables halfway = load_halfway_tables();
    const int steps = width / 2 / 16;
    for (int s = 0; s < steps; ++s) {
        const Chroma c = chroma_terms<Studio>(u + 16 * s, v + 16 * s, halfway);
        const int x = 32 * s;
        GreenDown down;
        convert_32<Studio, Bgr>(y0 + x, c, u + 16 * s, v + 16 * s, &down, out0 + 3 * x);
        if (y1 != nullptr) convert_32<Studio, Bgr>(y1 + x, c, u + 16 * s, v + 16 * s, &down, out1 + 3 * x);
        if (Studio && c.green_halves != 0) {
            fix_green_samples(c.green_halves, y0 + x, u + 16 * s, out0 + 3 * x);
            if (y1 != nullptr) fix_green_samples(c.green_halves, y1 + x, u + 16 * s, out1 + 3 * x);
        }
    }
    const ConvertOptions options{Studio, Bgr};
    convert_columns_reference(y0, u, v, 32 * steps, width, options, out0);
    if (y1 != nullptr) convert_columns_reference(y1, u, v, 32 * steps, width, options, out1);
}

}  // namespace

void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    if (options.studio_range) {
        options.bgr_order ? row_pair<true, true>(y0, y1, u, v, width, out0, out1)
                          : row_pair<true, false>(y0, y1, u, v, width, out0, out1);
    } else {
        options.bgr_order ? row_pair<false, true>(y0, y1, u, v, width, out0, out1)
                          : row_pair<false, false>(y0, y1, u, v, width, out0, out1);
    }
}

#endif
