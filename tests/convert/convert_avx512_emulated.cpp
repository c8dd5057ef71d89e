// SPDX-License-Identifier: BSD-2-Clause
// The AVX-512 kernel's own source, built against SIMDe's emulation of the
// AVX-512 instructions (Debian: libsimde-dev) instead of the CPU's, as the
// kernel convert_row_pair_avx512_emulated: convert_paths_test.cpp, built
// with YUVRGB_AVX512_EMULATED_TEST, proves it over every triple on any CPU.
// Nothing here computes a pixel: what SIMDe lacks is filled in from SIMDe's
// own narrower forms of the same lane-by-lane operations.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#define YUVRGB_AVX512_EMULATED 1
#define YUVRGB_KERNEL_TARGET
#define YUVRGB_AVX512_KERNEL convert_row_pair_avx512_emulated

// SIMDe's names for the mask types come without aliases.
#define __mmask32 simde__mmask32
#define __mmask64 simde__mmask64

namespace emulated {

// A 512-bit vector as its two 256-bit halves, low half first.
inline simde__m512i join(simde__m256i low, simde__m256i high) {
    return simde_mm512_inserti64x4(simde_mm512_castsi256_si512(low), high, 1);
}
inline simde__m256i low(simde__m512i a) { return simde_mm512_castsi512_si256(a); }
inline simde__m256i high(simde__m512i a) { return simde_mm512_extracti64x4_epi64(a, 1); }

}  // namespace emulated

// SIMDe 0.7.4 has none of these six; each works lane by lane, so each half
// of the result is the 256-bit (AVX2) operation on the same halves.
#ifndef _mm512_mulhi_epu16
#define _mm512_mulhi_epu16(a, b)                                                   \
    emulated::join(simde_mm256_mulhi_epu16(emulated::low(a), emulated::low(b)), \
                   simde_mm256_mulhi_epu16(emulated::high(a), emulated::high(b)))
#endif
#ifndef _mm512_cvtepu8_epi16
#define _mm512_cvtepu8_epi16(a)                                                          \
    emulated::join(simde_mm256_cvtepu8_epi16(simde_mm256_castsi256_si128(a)), \
                   simde_mm256_cvtepu8_epi16(simde_mm256_extracti128_si256(a, 1)))
#endif
#ifndef _mm512_cmpeq_epi16_mask
#define _mm512_cmpeq_epi16_mask(a, b)                                                                 \
    simde_mm512_movepi16_mask(                                                                        \
        emulated::join(simde_mm256_cmpeq_epi16(emulated::low(a), emulated::low(b)), \
                       simde_mm256_cmpeq_epi16(emulated::high(a), emulated::high(b))))
#endif
#ifndef _mm512_cmpgt_epi16_mask
#define _mm512_cmpgt_epi16_mask(a, b)                                                                 \
    simde_mm512_movepi16_mask(                                                                        \
        emulated::join(simde_mm256_cmpgt_epi16(emulated::low(a), emulated::low(b)), \
                       simde_mm256_cmpgt_epi16(emulated::high(a), emulated::high(b))))
#endif
#ifndef _mm512_cvtepu16_epi32
#define _mm512_cvtepu16_epi32(a)                                                           \
    emulated::join(simde_mm256_cvtepu16_epi32(simde_mm256_castsi256_si128(a)), \
                   simde_mm256_cvtepu16_epi32(simde_mm256_extracti128_si256(a, 1)))
#endif
#ifndef _mm512_i32gather_epi32
#define _mm512_i32gather_epi32(index, base, scale)                                                       \
    emulated::join(simde_mm256_i32gather_epi32(static_cast<const int32_t*>(base), emulated::low(index), scale), \
                   simde_mm256_i32gather_epi32(static_cast<const int32_t*>(base), emulated::high(index), scale))
#endif

#include "convert/convert_avx512.cpp"
