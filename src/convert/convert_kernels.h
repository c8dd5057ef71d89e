// SPDX-License-Identifier: BSD-2-Clause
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

#if YUVRGB_X86
// What CPUID (leaf 1 ECX, leaf 7 EBX and ECX) and XGETBV (XCR0, valid only
// where leaf 1 reports OSXSAVE) tell of a CPU and its OS.
struct X86Features {
    unsigned leaf1_ecx, xcr0, leaf7_ebx, leaf7_ecx;
};

// Whether the AVX-512 kernel may run: AVX-512F, BW, VL and VBMI, and an OS
// that saves the opmask and all of the ZMM registers (XCR0 bits 5, 6 and 7)
// besides the SSE and AVX state (bits 1 and 2).
bool avx512_usable(const X86Features& f);
#endif

// The vector kernels, each in a file of its own and each of the RowPairKernel
// type, and the pixels of a row that one of their steps converts (which each
// file checks against its traits).
constexpr int sse2_step = 16, sse41_step = 16, avx2_step = 32, avx512_step = 64, neon_step = 16;
#if YUVRGB_X86
void convert_row_pair_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_sse41(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                            int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
void convert_row_pair_avx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                             int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
#if YUVRGB_ARM64
void convert_row_pair_neon(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);
#endif
