// SSE2 row kernel, the x86-64 baseline: the arithmetic of the AVX2 kernel
// (see convert_avx2.cpp) on 16 pixels of two rows per step. SSE2 has no byte
// shuffle, so the halfway tables are read per sample and the pixels are
// packed by plain stores.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_X86

#include <emmintrin.h>

#define YUVRGB_SSE2 __attribute__((target("sse2")))

namespace {

// Added to every K so that it stays positive and truncation is the floor.
constexpr int32_t k_offset = 300000;

// Per-chroma terms of one component for 8 samples, doubled to pixels 0-7 and 8-15.
struct Terms {
    __m128i ci_lo, ci_hi, carry_lo, carry_hi;  // Ci and 999 - Cf
};

YUVRGB_SSE2 inline __m128i coefficient_pair(int16_t first, int16_t second) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

YUVRGB_SSE2 inline void divide_by_thousand(__m128i pairs_lo, __m128i pairs_hi, __m128i coefficients,
                                           int32_t constant, __m128i* ci, __m128i* cf) {
    const __m128i offset = _mm_set1_epi32(constant + k_offset);
    const __m128i k_lo = _mm_add_epi32(_mm_madd_epi16(pairs_lo, coefficients), offset);
    const __m128i k_hi = _mm_add_epi32(_mm_madd_epi16(pairs_hi, coefficients), offset);
    const __m128 thousandth = _mm_set1_ps(0.001f);
    const __m128i q_lo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(k_lo), thousandth));
    const __m128i q_hi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(k_hi), thousandth));
    const __m128i thousand = _mm_set1_epi32(1000);
    const __m128i r_lo = _mm_sub_epi32(k_lo, _mm_madd_epi16(q_lo, thousand));
    const __m128i r_hi = _mm_sub_epi32(k_hi, _mm_madd_epi16(q_hi, thousand));
    *ci = _mm_sub_epi16(_mm_packs_epi32(q_lo, q_hi), _mm_set1_epi16(k_offset / 1000));
    *cf = _mm_packs_epi32(r_lo, r_hi);
}

YUVRGB_SSE2 inline Terms terms_of(__m128i pairs_lo, __m128i pairs_hi, __m128i coefficients, int32_t constant) {
    __m128i ci, cf;
    divide_by_thousand(pairs_lo, pairs_hi, coefficients, constant, &ci, &cf);
    const __m128i carry = _mm_sub_epi16(_mm_set1_epi16(999), cf);
    return Terms{_mm_unpacklo_epi16(ci, ci), _mm_unpackhi_epi16(ci, ci), _mm_unpacklo_epi16(carry, carry),
                 _mm_unpackhi_epi16(carry, carry)};
}

struct Chroma {
    Terms r, g, b;
    __m128i green_half_lo, green_half_hi;  // default matrix: Ry where G lies on a half
    __m128i green_halves;                  // studio: -1 for each sample whose G is on a half for every Y
    bool any_green_half = false;
};

template <bool Studio>
YUVRGB_SSE2 inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i cv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), bias);
    const __m128i cu = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), bias);
    const __m128i vu_lo = _mm_unpacklo_epi16(cv, cu);
    const __m128i vu_hi = _mm_unpackhi_epi16(cv, cu);
    const Matrix& m = Studio ? studio_matrix : full_matrix;
    Chroma c;
    __m128i ci, cf;
    divide_by_thousand(vu_lo, vu_hi, coefficient_pair(m.g_v, m.g_u), m.k_constant, &ci, &cf);
    const __m128i carry = _mm_sub_epi16(_mm_set1_epi16(999), cf);
    c.g = Terms{_mm_unpacklo_epi16(ci, ci), _mm_unpackhi_epi16(ci, ci), _mm_unpacklo_epi16(carry, carry),
                _mm_unpackhi_epi16(carry, carry)};
    if (Studio) {
        c.green_halves = _mm_cmpeq_epi16(cf, zero);
        c.any_green_half = _mm_movemask_epi8(c.green_halves) != 0;
        c.r = terms_of(vu_lo, vu_hi, coefficient_pair(m.r_v, 0), m.k_constant);
        c.b = terms_of(vu_lo, vu_hi, coefficient_pair(0, m.b_u), m.k_constant);
    } else {
        const __m128i half = _mm_andnot_si128(_mm_cmpeq_epi16(cf, zero), _mm_sub_epi16(_mm_set1_epi16(1000), cf));
        c.green_half_lo = _mm_unpacklo_epi16(half, half);
        c.green_half_hi = _mm_unpackhi_epi16(half, half);
        const HalfwayDown& h = halfway_down();
        alignas(16) int16_t down_r[8], down_b[8];
        for (int k = 0; k < 8; ++k) {
            down_r[k] = static_cast<int16_t>(table_bit(h.red, 0, v[k]));
            down_b[k] = static_cast<int16_t>(table_bit(h.blue, 0, u[k]));
        }
        const __m128i dr = _mm_load_si128(reinterpret_cast<const __m128i*>(down_r));
        const __m128i db = _mm_load_si128(reinterpret_cast<const __m128i*>(down_b));
        c.r = terms_of(_mm_unpacklo_epi16(cv, dr), _mm_unpackhi_epi16(cv, dr), coefficient_pair(m.r_v, -1),
                       m.k_constant);
        c.b = terms_of(_mm_unpacklo_epi16(cu, db), _mm_unpackhi_epi16(cu, db), coefficient_pair(m.b_u, -1),
                       m.k_constant);
    }
    return c;
}

template <bool Studio>
YUVRGB_SSE2 inline __m128i component(__m128i yq, __m128i ry, __m128i ci, __m128i carry) {
    const __m128i sum = _mm_add_epi16(yq, ci);
    if (Studio) return sum;
    return _mm_sub_epi16(sum, _mm_cmpgt_epi16(ry, carry));
}

YUVRGB_SSE2 inline void split_luma(__m128i y, __m128i* yq, __m128i* ry) {
    const __m128i qy = _mm_mulhi_epu16(y, _mm_set1_epi16(luma_multiplier));
    *ry = _mm_sub_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(164)), _mm_mullo_epi16(qy, _mm_set1_epi16(1000)));
    *yq = _mm_add_epi16(y, qy);
}

inline void store_pixels(uint8_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2) {
    for (int p = 0; p < 16; ++p) {
        out[3 * p] = c0[p];
        out[3 * p + 1] = c1[p];
        out[3 * p + 2] = c2[p];
    }
}

// The default matrix's halfway roundings of G for the 8 chroma samples of a
// step, doubled; looked up only for steps that meet a half.
struct GreenDown {
    bool ready = false;
    __m128i lo, hi;
};

YUVRGB_SSE2 inline void load_green_down(const uint8_t* u, const uint8_t* v, GreenDown* down) {
    const uint8_t* table = green_halfway_down().full;
    alignas(16) int16_t bits[8];
    for (int j = 0; j < 8; ++j) bits[j] = static_cast<int16_t>(table_bit(table, u[j], v[j]));
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(bits));
    *down = GreenDown{true, _mm_unpacklo_epi16(x, x), _mm_unpackhi_epi16(x, x)};
}

// Converts 16 pixels of one row.
template <bool Studio, bool Bgr>
YUVRGB_SSE2 inline void convert_16(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v,
                                   GreenDown* down, uint8_t* out) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i zero = _mm_setzero_si128();
    const __m128i y_lo = _mm_unpacklo_epi8(y8, zero);
    const __m128i y_hi = _mm_unpackhi_epi8(y8, zero);
    __m128i yq_lo = y_lo, yq_hi = y_hi, ry_lo = zero, ry_hi = zero;
    if (!Studio) {
        split_luma(y_lo, &yq_lo, &ry_lo);
        split_luma(y_hi, &yq_hi, &ry_hi);
    }
    __m128i g_lo = component<Studio>(yq_lo, ry_lo, c.g.ci_lo, c.g.carry_lo);
    __m128i g_hi = component<Studio>(yq_hi, ry_hi, c.g.ci_hi, c.g.carry_hi);
    if (!Studio) {
        const __m128i half_lo = _mm_cmpeq_epi16(ry_lo, c.green_half_lo);
        const __m128i half_hi = _mm_cmpeq_epi16(ry_hi, c.green_half_hi);
        if (_mm_movemask_epi8(_mm_or_si128(half_lo, half_hi)) != 0) {
            if (!down->ready) load_green_down(u, v, down);
            g_lo = _mm_sub_epi16(g_lo, _mm_and_si128(half_lo, down->lo));
            g_hi = _mm_sub_epi16(g_hi, _mm_and_si128(half_hi, down->hi));
        }
    }
    alignas(16) uint8_t r[16], g[16], b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(r),
                    _mm_packus_epi16(component<Studio>(yq_lo, ry_lo, c.r.ci_lo, c.r.carry_lo),
                                     component<Studio>(yq_hi, ry_hi, c.r.ci_hi, c.r.carry_hi)));
    _mm_store_si128(reinterpret_cast<__m128i*>(g), _mm_packus_epi16(g_lo, g_hi));
    _mm_store_si128(reinterpret_cast<__m128i*>(b),
                    _mm_packus_epi16(component<Studio>(yq_lo, ry_lo, c.b.ci_lo, c.b.carry_lo),
                                     component<Studio>(yq_hi, ry_hi, c.b.ci_hi, c.b.carry_hi)));
    Bgr ? store_pixels(out, b, g, r) : store_pixels(out, r, g, b);
}

template <bool Studio, bool Bgr>
YUVRGB_SSE2 void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                          int chroma_width, uint8_t* out0, uint8_t* out1) {
    const int steps = width / 2 / 8;
    for (int s = 0; s < steps; ++s) {
        const Chroma c = chroma_terms<Studio>(u + 8 * s, v + 8 * s);
        const int x = 16 * s;
        const uint8_t* us = u + 8 * s;
        GreenDown down;
        convert_16<Studio, Bgr>(y0 + x, c, us, v + 8 * s, &down, out0 + 3 * x);
        if (y1 != nullptr) convert_16<Studio, Bgr>(y1 + x, c, us, v + 8 * s, &down, out1 + 3 * x);
        if (Studio && c.any_green_half) {
            alignas(16) int16_t halves[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(halves), c.green_halves);
            fix_green_samples(halves, 8, y0 + x, us, out0 + 3 * x);
            if (y1 != nullptr) fix_green_samples(halves, 8, y1 + x, us, out1 + 3 * x);
        }
    }
    convert_row_pair_tail_reference(y0, y1, u, v, 16 * steps, width, chroma_width, ConvertOptions{Studio, Bgr}, out0,
                                    out1);
}

}  // namespace

void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
