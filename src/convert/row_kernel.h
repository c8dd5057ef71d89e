// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The row-pair driver of the vector kernels, written once: the integer
// method of integer_forms.h and the halfway tables of halfway_tables.h over
// the primitives of one instruction set. A kernel file defines
// YUVRGB_KERNEL_TARGET (its target attribute, or nothing), includes this
// header, defines its traits type and instantiates the driver:
//
//     void convert_row_pair_avx2(...) { convert_row_pair_with<Avx2>(...); }
//
// Everything here has internal linkage, so each kernel file compiles its own
// copy under its own target options and no other file can pick it up.
//
// The traits type I supplies, all static and inline:
//
//   using V;                       a vector of I::lanes 16-bit lanes
//   static constexpr int lanes;    chroma samples per step; a step converts
//                                  2 * lanes pixels of each row of the pair
//   struct Tables;                 the lookup tables, in registers for a row pair
//   static Tables load_tables();
//
// Lanes (signed 16-bit, wrapping):
//   V splat(int16_t k);
//   V add(V a, V b), sub(V a, V b), bit_and(V a, V b), bit_or(V a, V b);
//   V subs_unsigned(V a, V b);                 a - b of unsigned lanes, 0 at least
//   V cmpgt(V a, V b), cmpeq(V a, V b);        -1 where true, 0 where false
//   bool any(V a);                             whether a lane is not 0
//   V mul(V a, int16_t k);                     the low 16 bits of a * k
//   template <int K> V shift_left(V a);        0 <= K < 16
//   template <int K> V shift_right(V a);       logical
//   template <int16_t M, int K> V mulhi(V a);
//       floor(floor(a * M / 2^16) / 2^K), with M > 0
//   template <uint16_t M, int K> V mulhi_unsigned(V a);
//       the same, for lanes 0 <= a < 2^15 (every use here)
//
// Memory:
//   V load_samples(const uint8_t* s);          lanes bytes, one a lane
//   void load_luma(const uint8_t* y, V* even, V* odd);
//       2 * lanes bytes: Y of the even pixels (0, 2, ..) and of the odd ones
//   void load_luma_doubled(const uint8_t* y, V* even, V* odd);   the same, 2 Y
//   void store_pixels(uint8_t* out, V c0_even, V c0_odd, V c1_even, V c1_odd, V c2_even, V c2_odd);
//       2 * lanes pixels of 3 bytes: byte k of each from component k, each
//       clamped to 0..255
//
// Lookups, for the lanes chroma samples at u and v:
//   void halfway_down(const Tables&, const uint8_t* u, const uint8_t* v, V* red, V* blue);
//       -1 where HalfwayDown's red bit of the V sample, or its blue bit of
//       the U sample, is set; 0 elsewhere
//   V full_green_down(const uint8_t* u, const uint8_t* v);
//       full_green_rounds_down() of each pair, -1 or 0
//   void studio_green_lookup(const Tables&, V slot, V* key, V* limit);
//       StudioGreenLimits' key and limit of each slot (0 .. 31)

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "convert/integer_forms.h"

#ifndef YUVRGB_KERNEL_TARGET
#error "define YUVRGB_KERNEL_TARGET before including row_kernel.h"
#endif

namespace {

template <typename I>
struct RowKernel {
    using V = typename I::V;

    // Per-chroma terms of one component: Ci and the carry bound 999 - Cf.
    struct Terms {
        V ci, carry;
    };

    // The three components of lanes chroma samples. green_half (default
    // matrix): the Ry where G lies on a half. green_limit (studio matrix):
    // one more than the largest result whose G rounds down, or 0.
    struct Chroma {
        Terms r, g, b;
        V green_half, green_limit;
    };

    // Steps whose chroma terms are computed ahead, in one run, before the
    // rows use them. The default matrix's terms are long dependency chains,
    // which overlap better in a run of their own (measured about 10% faster
    // than step by step); the studio matrix's are short, and storing them
    // costs more than it saves.
    static constexpr int chunk_steps = 8;
    static constexpr int steps_per_chunk(bool studio) { return studio ? 1 : chunk_steps; }

    // The default matrix's halfway bits of G looked up in a row pair: those
    // of the samples u and v last looked up, so that flat areas look them up
    // once, and those of each step of the chunk (bit j of `looked` where
    // step j has them), which the second row takes from the first.
    struct GreenDownCache {
        V u, v, down;
        V step_down[chunk_steps];
        unsigned looked;
    };

    // K = c s + C - d with the halfway bit d; `down` is -1 where d = 1.
    template <const OneSampleForm& F>
    YUVRGB_KERNEL_TARGET static Terms one_sample_terms(V s, V down) {
        V dividend = I::add(I::mul(s, F.scale), I::splat(F.offset));
        if (F.halfway_in_dividend) dividend = I::add(dividend, down);  // - d
        const V ci = I::template mulhi<F.multiplier, F.shift>(dividend);
        V k = I::sub(I::mul(ci, 1000), I::mul(s, F.coefficient));
        if (F.halfway) k = I::sub(k, down);  // + d
        return Terms{ci, I::add(k, I::splat(carry_rest(F)))};
    }

    // The G terms, and -Cf modulo 2^16.
    template <const GreenForm& F>
    YUVRGB_KERNEL_TARGET static Terms green_terms(V v, V u, V* minus_cf) {
        const V x = I::add(I::mul(v, F.a), I::splat(F.b));
        const V u_part = I::mul(u, F.c);
        const V p8 = I::add(u_part, I::template shift_right<F.s>(x));
        const V q = I::template mulhi_unsigned<by_125_multiplier, 6>(p8);
        const V p = I::add(I::template shift_left<3 - F.s>(x), I::template shift_left<3>(u_part));
        *minus_cf = I::sub(I::mul(q, 1000), p);
        const V ci = I::sub(I::add(q, I::splat(F.whole)), I::add(v, u));
        return Terms{ci, I::add(*minus_cf, I::splat(999))};
    }

    template <bool Studio>
    YUVRGB_KERNEL_TARGET static Chroma chroma_terms(const uint8_t* u, const uint8_t* v,
                                                    const typename I::Tables& tables) {
        const V u16 = I::load_samples(u), v16 = I::load_samples(v);
        const V zero = I::splat(0);
        Chroma c;
        V minus_cf;
        if (Studio) {
            // No R lies on a half; B does only at U = 3 and 253, and there
            // the doubles round up like K does. Cf = 0 puts G on a half for
            // every Y.
            c.g = green_terms<studio_green_form>(v16, u16, &minus_cf);
            V key, limit;
            I::studio_green_lookup(tables, I::template shift_right<11>(I::mul(u16, studio_green_slot_multiplier)),
                                   &key, &limit);
            const V listed = I::bit_and(I::cmpeq(minus_cf, zero), I::cmpeq(key, u16));
            c.green_limit = I::bit_and(listed, limit);
            c.green_half = zero;
            c.r = one_sample_terms<studio_red_form>(v16, zero);
            c.b = one_sample_terms<studio_blue_form>(u16, zero);
        } else {
            V red, blue;
            I::halfway_down(tables, u, v, &red, &blue);
            // -Cf modulo 2^16 is 0 or 2^16 - Cf; saturating subtraction
            // turns it into (1000 - Cf) mod 1000, the Ry where G lies on a half.
            c.g = green_terms<green_form>(v16, u16, &minus_cf);
            c.green_half = I::subs_unsigned(minus_cf, I::splat(static_cast<int16_t>(65536 - 1000)));
            c.r = one_sample_terms<red_form>(v16, red);
            c.b = one_sample_terms<blue_form>(u16, blue);
            c.green_limit = zero;
        }
        return c;
    }

    // Y + Qy and Ry = 1164 Y - 1000 (Y + Qy), from 2 Y.
    YUVRGB_KERNEL_TARGET static void split_luma(V y2, V* yq, V* ry) {
        *yq = I::template mulhi_unsigned<luma_plus_multiplier, 0>(y2);
        *ry = I::sub(I::mul(y2, half_luma_coefficient), I::mul(*yq, 1000));
    }

    // One component: Y + Qy + Ci + carry, or Y + Ci.
    template <bool Studio>
    YUVRGB_KERNEL_TARGET static V component(V yq, V ry, const Terms& t) {
        const V sum = I::add(yq, t.ci);
        if (Studio) return sum;
        return I::sub(sum, I::cmpgt(ry, t.carry));
    }

    // Studio G rounded down where the chroma pair's limit says so.
    YUVRGB_KERNEL_TARGET static V studio_green(V yq, const Chroma& c) {
        const V sum = I::add(yq, c.g.ci);
        return I::add(sum, I::cmpgt(c.green_limit, sum));
    }

    // The table's halfway bits of G, out of line: inlined, the look-up's
    // constants stay in registers across the loop and crowd the steps
    // without halves (8% slower on random planes, measured on AVX2).
    YUVRGB_KERNEL_TARGET __attribute__((noinline)) static V full_green_down(const uint8_t* u, const uint8_t* v) {
        return I::full_green_down(u, v);
    }

    // The halfway bits of G for the samples at u and v, step j of the
    // chunk, from the cache or the table.
    YUVRGB_KERNEL_TARGET static V green_down(const uint8_t* u, const uint8_t* v, int j, GreenDownCache& cache) {
        if (cache.looked >> j & 1) return cache.step_down[j];
        const V u16 = I::load_samples(u), v16 = I::load_samples(v);
        if (I::any(I::bit_or(I::sub(u16, cache.u), I::sub(v16, cache.v)))) {
            cache.u = u16;
            cache.v = v16;
            cache.down = full_green_down(u, v);
        }
        cache.looked |= 1u << j;
        cache.step_down[j] = cache.down;
        return cache.down;
    }

    // The chroma of a step's lanes: their terms, and the samples they come
    // from with the step's index j in its chunk, for the halfway look-ups.
    struct StepChroma {
        const Chroma& terms;
        const uint8_t* u;
        const uint8_t* v;
        int j;
    };

    // Converts the 2 * lanes pixels of one row at y: the even pixels (0, 2,
    // ..) with the chroma `even`, the odd ones with `odd`. They are the same
    // (Split false) but in the last step of a row of odd width, whose pixels
    // start at an odd column, so that each odd pixel takes the next sample.
    template <bool Studio, bool Bgr, bool Split = false>
    YUVRGB_KERNEL_TARGET static void convert_step(const uint8_t* y, const StepChroma& even, const StepChroma& odd,
                                                  GreenDownCache& cache, uint8_t* out) {
        const Chroma& c = even.terms;
        const Chroma& co = Split ? odd.terms : even.terms;
        V yq_even, yq_odd, ry_even, ry_odd;
        if (Studio) {
            I::load_luma(y, &yq_even, &yq_odd);
            ry_even = ry_odd = yq_even;
        } else {
            V e, o;
            I::load_luma_doubled(y, &e, &o);
            split_luma(e, &yq_even, &ry_even);
            split_luma(o, &yq_odd, &ry_odd);
        }
        const V r_even = component<Studio>(yq_even, ry_even, c.r);
        const V r_odd = component<Studio>(yq_odd, ry_odd, co.r);
        const V b_even = component<Studio>(yq_even, ry_even, c.b);
        const V b_odd = component<Studio>(yq_odd, ry_odd, co.b);
        V g_even, g_odd;
        if (Studio) {
            g_even = studio_green(yq_even, c);
            g_odd = studio_green(yq_odd, co);
        } else {
            // G on a half comes out rounded up: one less where the doubles
            // round that chroma pair's halves down.
            g_even = component<Studio>(yq_even, ry_even, c.g);
            g_odd = component<Studio>(yq_odd, ry_odd, co.g);
            const V half_even = I::cmpeq(ry_even, c.green_half), half_odd = I::cmpeq(ry_odd, co.green_half);
            if (!Split && I::any(I::bit_or(half_even, half_odd))) {
                const V down = green_down(even.u, even.v, even.j, cache);
                g_even = I::add(g_even, I::bit_and(half_even, down));
                g_odd = I::add(g_odd, I::bit_and(half_odd, down));
            }
            if (Split && I::any(half_even)) {
                g_even = I::add(g_even, I::bit_and(half_even, green_down(even.u, even.v, even.j, cache)));
            }
            if (Split && I::any(half_odd)) {
                g_odd = I::add(g_odd, I::bit_and(half_odd, green_down(odd.u, odd.v, odd.j, cache)));
            }
        }
        Bgr ? I::store_pixels(out, b_even, b_odd, g_even, g_odd, r_even, r_odd)
            : I::store_pixels(out, r_even, r_odd, g_even, g_odd, b_even, b_odd);
    }

    // The chroma sample of step k of a row: k steps on, but no further than
    // `last`, where the last step ends at the row's last pixel pair.
    static int step_sample(int k, int last) { return std::min(I::lanes * k, last); }

    // Steps first .. first + count - 1 of one row.
    template <bool Studio, bool Bgr>
    YUVRGB_KERNEL_TARGET static void convert_steps(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                   const Chroma* chroma, int first, int count, int last,
                                                   GreenDownCache& cache, uint8_t* out) {
        for (int j = 0; j < count; ++j) {
            const int s = step_sample(first + j, last);
            const StepChroma c{chroma[j], u + s, v + s, j};
            convert_step<Studio, Bgr>(y + 2 * s, c, c, cache, out + 6 * s);
        }
    }

    // The last step of a row of odd width, in place: it starts at an odd
    // column and ends at the row's last pixel. Its even lanes hold odd
    // columns, which take the samples at s, its odd lanes even columns,
    // which take those at s + 1, and the last column at most the chroma
    // row's last sample (a padded copy where the row has none of its own).
    template <bool Studio, bool Bgr>
    YUVRGB_KERNEL_TARGET static void odd_last_step(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                   const uint8_t* v, int width, int chroma_width,
                                                   const typename I::Tables& tables, GreenDownCache& cache,
                                                   uint8_t* out0, uint8_t* out1) {
        const int first = width - 2 * I::lanes, s = first / 2;
        const uint8_t* u_next = u + s + 1;
        const uint8_t* v_next = v + s + 1;
        alignas(64) uint8_t u_pad[I::lanes], v_pad[I::lanes];
        if (s + 1 + I::lanes > chroma_width) {
            std::memcpy(u_pad, u_next, I::lanes - 1);
            std::memcpy(v_pad, v_next, I::lanes - 1);
            u_pad[I::lanes - 1] = u[chroma_width - 1];
            v_pad[I::lanes - 1] = v[chroma_width - 1];
            u_next = u_pad;
            v_next = v_pad;
        }
        const Chroma even_terms = chroma_terms<Studio>(u + s, v + s, tables);
        const Chroma odd_terms = chroma_terms<Studio>(u_next, v_next, tables);
        const StepChroma even{even_terms, u + s, v + s, 0}, odd{odd_terms, u_next, v_next, 1};
        cache.looked = 0;
        convert_step<Studio, Bgr, true>(y0 + first, even, odd, cache, out0 + 3 * first);
        if (y1 != nullptr) convert_step<Studio, Bgr, true>(y1 + first, even, odd, cache, out1 + 3 * first);
    }

    // A row narrower than a step, through padded copies of the rows and the
    // chroma samples, so that nothing outside the planes and the rows is
    // read or written. Lanes past the row's samples repeat its last one,
    // which is the sample of an odd last column without one of its own.
    template <bool Studio, bool Bgr>
    YUVRGB_KERNEL_TARGET static void narrow_row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                     const uint8_t* v, int width, int chroma_width,
                                                     const typename I::Tables& tables, GreenDownCache& cache,
                                                     uint8_t* out0, uint8_t* out1) {
        alignas(64) uint8_t u_pad[I::lanes], v_pad[I::lanes];
        std::memcpy(u_pad, u, chroma_width);
        std::memcpy(v_pad, v, chroma_width);
        std::fill(u_pad + chroma_width, u_pad + I::lanes, u[chroma_width - 1]);
        std::fill(v_pad + chroma_width, v_pad + I::lanes, v[chroma_width - 1]);
        const Chroma terms = chroma_terms<Studio>(u_pad, v_pad, tables);
        const StepChroma c{terms, u_pad, v_pad, 0};
        cache.looked = 0;
        for (const auto& [y, out] : {std::pair{y0, out0}, std::pair{y1, out1}}) {
            if (y == nullptr) break;
            alignas(64) uint8_t y_pad[2 * I::lanes] = {};
            alignas(64) uint8_t out_pad[6 * I::lanes];
            std::memcpy(y_pad, y, width);
            convert_step<Studio, Bgr>(y_pad, c, c, cache, out_pad);
            std::memcpy(out, out_pad, 3 * static_cast<size_t>(width));
        }
    }

    // The steps of a row of even width end with the step that ends at its
    // last pixel, converting again the pixels it shares with the step before
    // it; a row of odd width ends with odd_last_step, and a row narrower
    // than a step goes through narrow_row_pair.
    template <bool Studio, bool Bgr>
    YUVRGB_KERNEL_TARGET static void row_pair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                              const uint8_t* v, int width, int chroma_width, uint8_t* out0,
                                              uint8_t* out1) {
        const typename I::Tables tables = I::load_tables();
        // No sample is -1: the first look-up fills the cache.
        GreenDownCache cache;
        cache.u = cache.v = I::splat(-1);
        cache.down = I::splat(0);
        const bool odd = width % 2 != 0;
        if (width < 2 * I::lanes + odd) {
            narrow_row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, tables, cache, out0, out1);
            return;
        }
        const int pairs = width / 2, last = pairs - I::lanes;
        const int steps = odd ? pairs / I::lanes : (pairs + I::lanes - 1) / I::lanes;
        constexpr int chunk = steps_per_chunk(Studio);
        for (int first = 0; first < steps; first += chunk) {
            const int count = steps - first < chunk ? steps - first : chunk;
            Chroma chroma[chunk];
            cache.looked = 0;
            for (int j = 0; j < count; ++j) {
                const int s = step_sample(first + j, last);
                chroma[j] = chroma_terms<Studio>(u + s, v + s, tables);
            }
            convert_steps<Studio, Bgr>(y0, u, v, chroma, first, count, last, cache, out0);
            if (y1 != nullptr) convert_steps<Studio, Bgr>(y1, u, v, chroma, first, count, last, cache, out1);
        }
        if (odd) odd_last_step<Studio, Bgr>(y0, y1, u, v, width, chroma_width, tables, cache, out0, out1);
    }
};

// The RowPairKernel of the traits type I.
template <typename I>
void convert_row_pair_with(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        RowKernel<I>::template row_pair<Studio, Bgr>(y0, y1, u, v, width, chroma_width, out0, out1);
    });
}

}  // namespace
