#pragma once

// Shared by the frame walk and the per-instruction-set row kernels.

#include <cstdint>

#include "convert/convert.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define YUVRGB_X86 1
#else
#define YUVRGB_X86 0
#endif

// NEON is part of every AArch64 CPU.
#if defined(__aarch64__) || defined(_M_ARM64)
#define YUVRGB_ARM64 1
#else
#define YUVRGB_ARM64 0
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

void convert_row_pair_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

// Columns first .. width - 1 of the row pair, with the reference converters,
// as a row kernel converts them; the vector kernels leave their tails to it.
void convert_row_pair_tail_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                     int first, int width, int chroma_width, ConvertOptions options, uint8_t* out0,
                                     uint8_t* out1);

// The vector kernels, each in a file of its own and each of the RowPairKernel type.
#if YUVRGB_X86
void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_sse41(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
#if YUVRGB_ARM64
void convert_row_pair_neon(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
