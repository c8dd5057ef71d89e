// NEON row kernel (AArch64, where every CPU has it): the integer method of
// integer_forms.h, as the AVX2 kernel computes it, on 16 pixels of two rows
// per step from 8 chroma samples. A 64-byte table lookup reads the halfway
// bits, the doubling multiply-high (vqdmulh) computes the 16-bit forms, and
// an interleaving store writes the pixels. Only NEON intrinsics: no system
// calls, so the file builds for any AArch64 system.
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#if YUVRGB_ARM64

#include <arm_neon.h>

namespace {

// The luma of 16 pixels is loaded as its even and its odd pixels, 8 each,
// and widened to 16-bit lanes: lane j of both halves then takes chroma
// sample j.

inline int16x8_t as_s16(uint16x8_t x) { return vreinterpretq_s16_u16(x); }
inline uint16x8_t as_u16(int16x8_t x) { return vreinterpretq_u16_s16(x); }

// Per-chroma terms of one component for 8 samples: Ci and 999 - Cf.
struct Terms {
    int16x8_t ci, carry;
};

// -1 where the halfway bit of the sample is set, 0 where it is clear, for
// the 8 V samples (red) in bytes 0-7 and the 8 U samples (blue) in bytes
// 8-15 of vu: byte s >> 3 of HalfwayDown's red table or, 32 bytes on, of its
// blue one, tested at bit s & 7.
inline int8x16_t halfway_down_mask(uint8x16_t vu, const uint8x16x4_t& tables) {
    const uint8x16_t blue_half = vcombine_u8(vdup_n_u8(0), vdup_n_u8(32));
    const uint8x16_t column = vqtbl4q_u8(tables, vorrq_u8(vshrq_n_u8(vu, 3), blue_half));
    const uint8x16_t bit = vshlq_u8(vdupq_n_u8(1), vreinterpretq_s8_u8(vandq_u8(vu, vdupq_n_u8(7))));
    return vreinterpretq_s8_u8(vtstq_u8(column, bit));
}

inline uint8x16x4_t load_halfway_tables() {
    const HalfwayDown& h = halfway_down();
    return uint8x16x4_t{{vld1q_u8(h.red), vld1q_u8(h.red + 16), vld1q_u8(h.blue), vld1q_u8(h.blue + 16)}};
}

// floor(floor(d m / 2^16) / 2^k) of the form F: vqdmulh gives the high half
// of 2 d m, so m is halved where it is even and k is 0, and otherwise one
// more bit is shifted out.
template <const OneSampleForm& F>
inline int16x8_t form_quotient(int16x8_t dividend) {
    if constexpr (F.multiplier % 2 == 0 && F.shift == 0) {
        return vqdmulhq_n_s16(dividend, static_cast<int16_t>(F.multiplier / 2));
    } else {
        return vshrq_n_s16(vqdmulhq_n_s16(dividend, F.multiplier), F.shift + 1);
    }
}

// `down` is -1 where d = 1 and 0 where d = 0; forms without halfway bits
// leave it out.
template <const OneSampleForm& F>
inline Terms one_sample_terms(int16x8_t s, int16x8_t down = vdupq_n_s16(0)) {
    int16x8_t dividend = vmlaq_n_s16(vdupq_n_s16(F.offset), s, F.scale);
    if (F.halfway_in_dividend) dividend = vaddq_s16(dividend, down);  // - d
    const int16x8_t ci = form_quotient<F>(dividend);
    int16x8_t k = vmlsq_n_s16(vmulq_n_s16(ci, 1000), s, F.coefficient);
    if (F.halfway) k = vsubq_s16(k, down);  // + d
    return Terms{ci, vaddq_s16(k, vdupq_n_s16(carry_rest(F)))};
}

// floor(P8 / 125) from the high halves of the 32-bit products.
inline int16x8_t by_125(uint16x8_t p8) {
    const uint32x4_t low = vmull_n_u16(vget_low_u16(p8), by_125_multiplier);
    const uint32x4_t high = vmull_high_n_u16(p8, by_125_multiplier);
    return as_s16(vshrq_n_u16(vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)), 6));
}

// Also Cf, which tells where G lies on a half.
template <const GreenForm& F>
inline Terms green_terms(int16x8_t v, int16x8_t u, int16x8_t* cf) {
    const int16x8_t x = vmlaq_n_s16(vdupq_n_s16(F.b), v, F.a);
    const int16x8_t u_part = vmulq_n_s16(u, F.c);
    const int16x8_t q = by_125(vsraq_n_u16(as_u16(u_part), as_u16(x), F.s));
    const int16x8_t p = vmlaq_n_s16(vshlq_n_s16(x, 3 - F.s), u_part, 8);
    *cf = vmlsq_n_s16(p, q, 1000);
    const int16x8_t ci = vsubq_s16(vaddq_s16(q, vdupq_n_s16(F.whole)), vaddq_s16(v, u));
    return Terms{ci, vsubq_s16(vdupq_n_s16(999), *cf)};
}

inline bool any_lane(uint16x8_t mask) { return vmaxvq_u16(mask) != 0; }

// The three components of 8 chroma samples, and where G lies on a half.
struct Chroma {
    Terms r, g, b;
    // Default matrix: G lies on a half where Ry == (1000 - Cf) mod 1000.
    // Studio matrix: -1 for each sample whose G lies on a half for every Y,
    // and whether any does.
    int16x8_t green_half;
    bool any_green_half = false;
};

template <bool Studio>
inline Chroma chroma_terms(const uint8_t* u, const uint8_t* v, const uint8x16x4_t& halfway) {
    const uint8x8_t u8 = vld1_u8(u), v8 = vld1_u8(v);
    const int16x8_t u16 = as_s16(vmovl_u8(u8)), v16 = as_s16(vmovl_u8(v8));
    Chroma c;
    int16x8_t cf;
    if (Studio) {
        // No R lies on a half; B does only at U = 3 and 253, and there the
        // doubles round up like K does. Cf = 0 puts G on a half for every Y.
        c.g = green_terms<studio_green_form>(v16, u16, &cf);
        const uint16x8_t halves = vceqzq_s16(cf);
        c.green_half = as_s16(halves);
        c.any_green_half = any_lane(halves);
        c.r = one_sample_terms<studio_red_form>(v16);
        c.b = one_sample_terms<studio_blue_form>(u16);
    } else {
        // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction turns
        // it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
        c.g = green_terms<green_form>(v16, u16, &cf);
        c.green_half = as_s16(vqsubq_u16(as_u16(vnegq_s16(cf)), vdupq_n_u16(65536 - 1000)));
        const int8x16_t down = halfway_down_mask(vcombine_u8(v8, u8), halfway);
        c.r = one_sample_terms<red_form>(v16, vmovl_s8(vget_low_s8(down)));
        c.b = one_sample_terms<blue_form>(u16, vmovl_high_s8(down));
    }
    return c;
}

// One component of 8 pixels: Y + Qy + Ci + carry, or Y + Ci.
template <bool Studio>
inline int16x8_t component(int16x8_t yq, int16x8_t ry, const Terms& t) {
    const int16x8_t sum = vaddq_s16(yq, t.ci);
    if (Studio) return sum;
    return vsubq_s16(sum, as_s16(vcgtq_s16(ry, t.carry)));
}

// Y + Qy and Ry = 1164 Y - 1000 (Y + Qy) for 8 pixels, from 2 Y.
inline void split_luma(uint8x8_t y, int16x8_t* yq, int16x8_t* ry) {
    const int16x8_t y2 = as_s16(vshll_n_u8(y, 1));
    *yq = vqdmulhq_n_s16(y2, static_cast<int16_t>(luma_plus_multiplier / 2));
    *ry = vmlsq_n_s16(vmulq_n_s16(y2, half_luma_coefficient), *yq, 1000);
}

// The bytes of one component of 16 pixels in pixel order, clamped, from its
// even and its odd pixels.
inline uint8x16_t in_pixel_order(int16x8_t even, int16x8_t odd) {
    static const uint8_t order[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
    return vqtbl1q_u8(vqmovun_high_s16(vqmovun_s16(even), odd), vld1q_u8(order));
}

// Stores 16 pixels (48 bytes) from the even and odd halves of the
// components of their byte 0, 1 and 2.
inline void store_pixels(uint8_t* out, int16x8_t c0_even, int16x8_t c0_odd, int16x8_t c1_even, int16x8_t c1_odd,
                         int16x8_t c2_even, int16x8_t c2_odd) {
    // Some compilers define vst3q_u8 as a macro, which takes no braces.
    const uint8x16x3_t pixels{{in_pixel_order(c0_even, c0_odd), in_pixel_order(c1_even, c1_odd),
                               in_pixel_order(c2_even, c2_odd)}};
    vst3q_u8(out, pixels);
}

// Converts 16 pixels of one row.
template <bool Studio, bool Bgr>
inline void convert_16(const uint8_t* y, const Chroma& c, const uint8_t* u, const uint8_t* v, uint8_t* out) {
    const uint8x8x2_t y8 = vld2_u8(y);
    int16x8_t yq_even, yq_odd, ry_even, ry_odd;
    if (Studio) {
        yq_even = as_s16(vmovl_u8(y8.val[0]));
        yq_odd = as_s16(vmovl_u8(y8.val[1]));
        ry_even = ry_odd = yq_even;
    } else {
        split_luma(y8.val[0], &yq_even, &ry_even);
        split_luma(y8.val[1], &yq_odd, &ry_odd);
    }
    const int16x8_t r_even = component<Studio>(yq_even, ry_even, c.r);
    const int16x8_t r_odd = component<Studio>(yq_odd, ry_odd, c.r);
    const int16x8_t b_even = component<Studio>(yq_even, ry_even, c.b);
    const int16x8_t b_odd = component<Studio>(yq_odd, ry_odd, c.b);
    const int16x8_t g_even = component<Studio>(yq_even, ry_even, c.g);
    const int16x8_t g_odd = component<Studio>(yq_odd, ry_odd, c.g);
    Bgr ? store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
        : store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
    if (!Studio) {
        const uint16x8_t half_even = vceqq_s16(ry_even, c.green_half);
        const uint16x8_t half_odd = vceqq_s16(ry_odd, c.green_half);
        if (any_lane(vorrq_u16(half_even, half_odd))) {
            int16_t halves[2][8];
            vst1q_s16(halves[0], as_s16(half_even));
            vst1q_s16(halves[1], as_s16(half_odd));
            fix_full_green(halves[0], halves[1], 8, y, u, v, out);
        }
    }
}

// Steps whose chroma terms are computed ahead, in one run, before the rows
// use them, as the x86 kernels do: the default matrix's terms are long
// dependency chains, which overlap better in a run of their own.
template <bool Studio>
constexpr int steps_per_chunk = Studio ? 1 : 8;

// Converts the steps first .. first + count - 1 of one row.
template <bool Studio, bool Bgr>
inline void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v, const Chroma* chroma, int first,
                          int count, uint8_t* out) {
    for (int j = 0; j < count; ++j) {
        const int s = first + j, x = 16 * s;
        convert_16<Studio, Bgr>(y + x, chroma[j], u + 8 * s, v + 8 * s, out + 3 * x);
        if (Studio && chroma[j].any_green_half) {
            int16_t halves[8];
            vst1q_s16(halves, chroma[j].green_half);
            fix_green_samples(halves, 8, y + x, u + 8 * s, out + 3 * x);
        }
    }
}

template <bool Studio, bool Bgr>
void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width, int chroma_width,
              uint8_t* out0, uint8_t* out1) {
    const uint8x16x4_t halfway = load_halfway_tables();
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

void convert_row_pair_neon(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

#endif
