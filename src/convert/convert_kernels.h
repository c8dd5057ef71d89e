#pragma once

// Shared by the frame walk and the per-instruction-set row kernels.

#include <cstdint>

#include "convert/convert.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define YUVRGB_X86 1
#else
#define YUVRGB_X86 0
#endif

// Converts one or two pixel rows that share one chroma row: y0 into out0 and,
// when y1 is not null, y1 into out1. Width >= 2.
using RowPairKernel = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                               int width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

void convert_row_pair_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                int width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

// Columns first .. width - 1 of one row, with the reference converters.
void convert_columns_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v, int first, int width,
                               ConvertOptions options, uint8_t* rgb);

// The green byte of one pixel by the reference arithmetic; the fast kernels
// take it from here for the rare exact halves they cannot settle themselves.
uint8_t reference_green(uint8_t y, uint8_t u, uint8_t v, bool studio_range);

// Where the exact decimal R (from V) or B (from U) of the default matrix lies
// on a half, the doubles settle it the same way for every Y with that chroma
// sample. Bit (s & 7) of byte (s >> 3) is set where they round it down.
struct HalfwayDown {
    uint8_t red[32];
    uint8_t blue[32];
};

// Built once with the reference arithmetic.
const HalfwayDown& halfway_down();

#if YUVRGB_X86
void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
