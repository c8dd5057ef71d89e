// SPDX-License-Identifier: BSD-2-Clause
// NEON primitives of the row kernel (row_kernel.h), for AArch64, where
// every CPU has them: 16 pixels of each row of the pair per step, from 8
// chroma samples in 16-bit lanes. Table lookups (tbl) read the halfway
// tables, the doubling multiply-high (sqdmulh) computes the 16-bit forms,
// and an interleaving store writes the pixels. Only NEON intrinsics: no
// system calls, so the file builds for any AArch64 system.
#include "convert/convert_kernels.h"

#if YUVRGB_ARM64

#include <arm_neon.h>

#define YUVRGB_KERNEL_TARGET
#include "convert/row_kernel.h"

namespace {

inline int16x8_t as_s16(uint16x8_t x) { return vreinterpretq_s16_u16(x); }
inline uint16x8_t as_u16(int16x8_t x) { return vreinterpretq_u16_s16(x); }

// The bytes of one component of 16 pixels in pixel order, clamped, from its
// even and its odd pixels.
inline uint8x16_t in_pixel_order(int16x8_t even, int16x8_t odd) {
    static const uint8_t order[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
    return vqtbl1q_u8(vqmovun_high_s16(vqmovun_s16(even), odd), vld1q_u8(order));
}

// Bytes `index` (0 .. 31, in 16-bit lanes) of a 32-byte table: the index's
// upper byte, 0xff, is out of the table's range and reads 0.
inline int16x8_t lookup32(const uint8x16_t (&table)[2], int16x8_t index) {
    const uint8x16_t bytes = vreinterpretq_u8_s16(vorrq_s16(index, vdupq_n_s16(static_cast<int16_t>(0xff00))));
    return vreinterpretq_s16_u8(vqtbl2q_u8(uint8x16x2_t{{table[0], table[1]}}, bytes));
}

struct Neon {
    using V = int16x8_t;
    static constexpr int lanes = 8;

    // Single vectors, put together into the tbl instructions' register
    // lists where they are used: g++ 12 leaves a uint8x16x4_t that lives
    // across a loop in memory and loads it again for every lookup.
    struct Tables {
        uint8x16_t halfway[4];                      // HalfwayDown: red, then blue
        uint8x16_t green_key[2], green_limit[2];    // StudioGreenLimits
    };

    static Tables load_tables() {
        const HalfwayDown& h = halfway_down_table();
        const StudioGreenLimits& s = studio_green_limits();
        return Tables{{vld1q_u8(h.red), vld1q_u8(h.red + 16), vld1q_u8(h.blue), vld1q_u8(h.blue + 16)},
                      {vld1q_u8(s.key), vld1q_u8(s.key + 16)},
                      {vld1q_u8(s.limit), vld1q_u8(s.limit + 16)}};
    }

    static V splat(int16_t k) { return vdupq_n_s16(k); }
    static V add(V a, V b) { return vaddq_s16(a, b); }
    static V sub(V a, V b) { return vsubq_s16(a, b); }
    static V bit_and(V a, V b) { return vandq_s16(a, b); }
    static V bit_or(V a, V b) { return vorrq_s16(a, b); }
    static V subs_unsigned(V a, V b) { return as_s16(vqsubq_u16(as_u16(a), as_u16(b))); }
    static bool any(V a) { return vmaxvq_u16(as_u16(a)) != 0; }
    static V cmpgt(V a, V b) { return as_s16(vcgtq_s16(a, b)); }
    static V cmpeq(V a, V b) { return as_s16(vceqq_s16(a, b)); }
    static V mul(V a, int16_t k) { return vmulq_n_s16(a, k); }

    template <int K>
    static V shift_left(V a) {
        return vshlq_n_s16(a, K);
    }
    template <int K>
    static V shift_right(V a) {
        return as_s16(vshrq_n_u16(as_u16(a), K));
    }

    // sqdmulh gives the high half of 2 a m: m is halved where it is even
    // and K is 0, and otherwise one more bit is shifted out.
    template <int16_t M, int K>
    static V mulhi(V a) {
        if constexpr (M % 2 == 0 && K == 0) {
            return vqdmulhq_n_s16(a, static_cast<int16_t>(M / 2));
        } else {
            return vshrq_n_s16(vqdmulhq_n_s16(a, M), K + 1);
        }
    }
    // An even M takes sqdmulh with M / 2 (the lanes are below 2^15, so the
    // signed product is the unsigned one); an odd one the high halves of
    // the 32-bit products.
    template <uint16_t M, int K>
    static V mulhi_unsigned(V a) {
        if constexpr (M % 2 == 0) {
            const V high = vqdmulhq_n_s16(a, static_cast<int16_t>(M / 2));
            if constexpr (K == 0) return high;
            else return as_s16(vshrq_n_u16(as_u16(high), K));
        } else {
            const uint32x4_t low = vmull_n_u16(vget_low_u16(as_u16(a)), M);
            const uint32x4_t high = vmull_high_n_u16(as_u16(a), M);
            const uint16x8_t h = vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high));
            if constexpr (K == 0) return as_s16(h);
            else return as_s16(vshrq_n_u16(h, K));
        }
    }

    static V load_samples(const uint8_t* s) { return as_s16(vmovl_u8(vld1_u8(s))); }
    static void load_luma(const uint8_t* y, V* even, V* odd) {
        const uint8x8x2_t y8 = vld2_u8(y);
        *even = as_s16(vmovl_u8(y8.val[0]));
        *odd = as_s16(vmovl_u8(y8.val[1]));
    }
    static void load_luma_doubled(const uint8_t* y, V* even, V* odd) {
        const uint8x8x2_t y8 = vld2_u8(y);
        *even = as_s16(vshll_n_u8(y8.val[0], 1));
        *odd = as_s16(vshll_n_u8(y8.val[1], 1));
    }

    static void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd) {
        // Some compilers define vst3q_u8 as a macro, which takes no braces.
        const uint8x16x3_t pixels{{in_pixel_order(c0_even, c0_odd), in_pixel_order(c1_even, c1_odd),
                                   in_pixel_order(c2_even, c2_odd)}};
        vst3q_u8(out, pixels);
    }

    // Byte s >> 3 of HalfwayDown's red table (V samples, bytes 0-7) or, 32
    // bytes on, of its blue one (U samples, bytes 8-15), tested at bit s & 7.
    static void halfway_down(const Tables& t, const uint8_t* u, const uint8_t* v, V* red, V* blue) {
        const uint8x16_t vu = vcombine_u8(vld1_u8(v), vld1_u8(u));
        const uint8x16_t blue_half = vcombine_u8(vdup_n_u8(0), vdup_n_u8(32));
        const uint8x16x4_t table{{t.halfway[0], t.halfway[1], t.halfway[2], t.halfway[3]}};
        const uint8x16_t column = vqtbl4q_u8(table, vorrq_u8(vshrq_n_u8(vu, 3), blue_half));
        const uint8x16_t bit = vshlq_u8(vdupq_n_u8(1), vreinterpretq_s8_u8(vandq_u8(vu, vdupq_n_u8(7))));
        const int8x16_t down = vreinterpretq_s8_u8(vtstq_u8(column, bit));
        *red = vmovl_s8(vget_low_s8(down));
        *blue = vmovl_high_s8(down);
    }

    static V full_green_down(const uint8_t* u, const uint8_t* v) {
        uint8_t down[8];
        for (int j = 0; j < 8; ++j) down[j] = static_cast<uint8_t>(-static_cast<int>(full_green_rounds_down(u[j], v[j])));
        return vmovl_s8(vreinterpret_s8_u8(vld1_u8(down)));
    }

    static void studio_green_lookup(const Tables& t, V slot, V* key, V* limit) {
        *key = lookup32(t.green_key, slot);
        *limit = lookup32(t.green_limit, slot);
    }
};

static_assert(2 * Neon::lanes == neon_step);

}  // namespace

void convert_row_pair_neon(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_with<Neon>(y0, y1, u, v, width, chroma_width, options, out0, out1);
}

#endif
