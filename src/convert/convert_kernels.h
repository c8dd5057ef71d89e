#pragma once

// Shared by the frame walk and the per-instruction-set row kernels.

#include <cstdint>

#include "convert/convert.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define YUVRGB_X86 1
#else
#define YUVRGB_X86 0
#endif

// Calls f.template operator()<Studio, Bgr>() for the matrix and component
// order of `options`: each kernel is compiled for all four and chosen per call.
template <typename F>
inline void with_options(ConvertOptions options, F&& f) {
    if (options.studio_range) {
        options.bgr_order ? f.template operator()<true, true>() : f.template operator()<true, false>();
    } else {
        options.bgr_order ? f.template operator()<false, true>() : f.template operator()<false, false>();
    }
}

// Converts one or two pixel rows that share one chroma row of chroma_width
// samples (width / 2 or (width + 1) / 2, at least 1): y0 into out0 and, when
// y1 is not null, y1 into out1. Pixel c takes sample min(c / 2, chroma_width - 1).
using RowPairKernel = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                               int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

void convert_row_pair_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

// Columns first .. width - 1 of one row, with the reference converters, as a
// row kernel converts them; the vector kernels leave their tails to it.
void convert_columns_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v, int first, int width,
                               int chroma_width, ConvertOptions options, uint8_t* rgb);


// The integer form of the two matrices used by the vector kernels: the
// chroma coefficients (of V - 128 and U - 128, times 1000) and the constant
// part K of 1000 times a component plus 500, luma aside.
struct Matrix {
    int16_t r_v, g_v, g_u, b_u;
    int32_t k_constant;
};
constexpr Matrix full_matrix{1596, -813, -392, 2017, -18624 + 500};
constexpr Matrix studio_matrix{1371, -698, -336, 1732, 500};

// Added to every K so that it stays positive and truncation is the floor.
constexpr int32_t k_offset = 300000;

// Where the exact decimal R (from V) or B (from U) of the default matrix lies
// on a half, the doubles settle it the same way for every Y with that chroma
// sample. Bit (s & 7) of byte (s >> 3) is set where they round it down.
struct HalfwayDown {
    uint8_t red[32];
    uint8_t blue[32];
};

// Where G lies on a half, the fast kernels first take the half rounded up
// and clamped; these tables set a bit where the doubles give one less.
// Default matrix: the doubles settle the halves of one chroma pair the same
// way for every Y; bit (v & 7) of byte 32 u + (v >> 3). Studio matrix: a
// chroma pair puts G on a half for every Y or for none, and there the doubles
// depend on Y; but given Y and U at most one V does it, so bit (u & 7) of
// byte 32 y + (u >> 3).
struct GreenHalfwayDown {
    uint8_t full[8192];
    uint8_t studio[8192];
};

// Built once with the reference arithmetic.
const HalfwayDown& halfway_down();
const GreenHalfwayDown& green_halfway_down();

inline int table_bit(const uint8_t* table, uint8_t row, uint8_t column) {
    return (table[32 * row + (column >> 3)] >> (column & 7)) & 1;
}

// The vector kernels give the studio matrix's G on a half rounded up; where
// the doubles round it down, this takes one off. `halves` holds 2 mask bits
// per sample of the step (as a 16-bit movemask gives them), sample j covering
// pixels 2j and 2j + 1 of y and out.
void fix_green_samples(uint32_t halves, const uint8_t* y, const uint8_t* u, uint8_t* out);

#if YUVRGB_X86
void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
