// SPDX-License-Identifier: BSD-2-Clause
#include "convert/convert.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "convert/convert_kernels.h"

#if YUVRGB_X86
#include <cpuid.h>
#endif
#include "convert/pixel.h"

// Turns planar YUV rows into packed three-byte pixels and picks the kernel that does so.
// convert_rows walks a band of rows and hands them to a path's kernel, in pairs where two rows
// share chroma; frames without chroma samples bypass the kernel. The paths table ties each kernel
// to a CPU check, and the lookups search it by speed or by name, passing over rows whose check
// fails. Studio and Bgr are template parameters, so the pixel loops need no run-time test of them.
template <bool Studio, bool Bgr>
static inline void convert_pixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgb) {
    uint8_t* r = Bgr ? rgb + 2 : rgb;
    uint8_t* b = Bgr ? rgb : rgb + 2;
    if (Studio) {
        yuv_to_rgb_studio(y, u, v, r, rgb + 1, b);
    } else {
        yuv_to_rgb_full(y, u, v, r, rgb + 1, b);
    }
}

template <bool Studio, bool Bgr>
static void convert_columns(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int chroma_width,
                            uint8_t* rgb) {
    for (int c = 0; c < width; ++c) {
        // The clamp lets an odd last column reuse the last sample: with width 5 and chroma_width
        // 2, columns 0 to 4 take samples 0, 0, 1, 1, 1. chroma_width must be at least 1, or the
        // index would be -1.
        const int s = std::min(c / 2, chroma_width - 1);
        convert_pixel<Studio, Bgr>(y[c], u[s], v[s], rgb + 3 * c);
    }
}

void convert_row_pair_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        convert_columns<Studio, Bgr>(y0, u, v, width, chroma_width, out0);
        // A null y1 marks a row that goes alone; out1 is then null as well and must not be
        // written.
        if (y1 != nullptr) convert_columns<Studio, Bgr>(y1, u, v, width, chroma_width, out1);
    });
}

static bool every_cpu() { return true; }

#if YUVRGB_X86
// __builtin_cpu_supports takes only a literal name.
static bool cpu_has_sse2() { return __builtin_cpu_supports("sse2"); }
static bool cpu_has_sse41() { return __builtin_cpu_supports("sse4.1"); }
static bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

// The system must have enabled the register state, besides the CPU having the instructions: an
// xcr0 of 0x07 leaves 0x06 under the mask and is refused, whatever leaf 7 reports.
bool avx512_usable(const X86Features& f) {
    const unsigned needed_b = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    return (f.leaf1_ecx & bit_OSXSAVE) != 0 && (f.xcr0 & 0xe6) == 0xe6 && (f.leaf7_ebx & needed_b) == needed_b &&
           (f.leaf7_ecx & bit_AVX512VBMI) != 0;
}

// XGETBV may be run only where CPUID reports OSXSAVE.
static bool cpu_has_avx512() {
    X86Features f{};
    unsigned a, b, d;
    // Leaf 7 is read further down, so its existence is settled first.
    if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &f.leaf1_ecx, &d)) return false;
    if ((f.leaf1_ecx & bit_OSXSAVE) == 0) return false;
    unsigned xcr0_high;
    __asm__("xgetbv" : "=a"(f.xcr0), "=d"(xcr0_high) : "c"(0));
    __cpuid_count(7, 0, a, f.leaf7_ebx, f.leaf7_ecx, d);
    return avx512_usable(f);
}
#endif

// Slowest first: the dispatch takes the last row that the CPU has.
static const ConvertPath paths[] = {
    {"reference", "", every_cpu, convert_row_pair_reference, 1},
#if YUVRGB_X86
    {"sse2", "sse2", cpu_has_sse2, convert_row_pair_sse2, sse2_step},
    {"sse41", "sse4.1", cpu_has_sse41, convert_row_pair_sse41, sse41_step},
    {"avx2", "avx2", cpu_has_avx2, convert_row_pair_avx2, avx2_step},
    // Every CPU with VBMI has the other three; /proc/cpuinfo names it so.
    {"avx512", "avx512vbmi", cpu_has_avx512, convert_row_pair_avx512, avx512_step},
#endif
#if YUVRGB_ARM64
    {"neon", "", every_cpu, convert_row_pair_neon, neon_step},
#endif
};

std::span<const ConvertPath> convert_paths() { return paths; }

const ConvertPath& reference_path() { return paths[0]; }

static const ConvertPath& choose_convert_path() {
    // Row 0 is not asked: it is the fallback when no other row fits.
    for (size_t i = std::size(paths) - 1; i > 0; --i) {
        if (paths[i].cpu_has()) return paths[i];
    }
    return reference_path();
}

const ConvertPath& best_convert_path() {
    // Initialised on the first call only, so the CPU is asked once.
    static const ConvertPath& chosen = choose_convert_path();
    return chosen;
}

// Null both for an unknown name and for a path this CPU cannot run.
const ConvertPath* available_path(std::string_view name) {
    for (const ConvertPath& p : paths) {
        if (name == p.name && p.cpu_has()) return &p;
    }
    return nullptr;
}

const ConvertPath* chosen_convert_path() {
    const char* name = std::getenv("YUVRGB_PATH");
    // An empty variable counts as unset. A name that cannot be used gives null instead of falling
    // back to another path, so the caller has to check.
    if (name == nullptr || *name == '\0') return &best_convert_path();
    return available_path(name);
}

std::string available_path_names() {
    std::string names;
    for (const ConvertPath& p : paths) {
        if (!p.cpu_has()) continue;
        if (!names.empty()) names += ' ';
        names += p.name;
    }
    return names;
}

// A frame without chroma samples: one pixel wide or high, whole blocks only.
static void convert_row_without_chroma(const uint8_t* y, int pixels, ConvertOptions options, uint8_t* rgb) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        // 128 is the neutral chroma value, so these pixels come out grey.
        for (int p = 0; p < pixels; ++p) convert_pixel<Studio, Bgr>(y[p], 128, 128, rgb + 3 * p);
    });
}

// `out` receives first_row at its start, while the planes are indexed from the top of the frame; a
// band can thus be written to a buffer of its own.
void convert_rows(const ConvertPath& path, const YuvPlanes& planes, int first_row, int rows, ConvertOptions options,
                  uint8_t* out, ptrdiff_t out_stride) {
    const int width = planes.width;
    const int end = first_row + rows;
    if (planes.chroma_width == 0 || planes.chroma_rows == 0) {
        for (int r = first_row; r < end; ++r) {
            convert_row_without_chroma(planes.y + static_cast<size_t>(r) * width, width, options,
                                       out + (r - first_row) * out_stride);
        }
        return;
    }
    const RowPairKernel kernel = path.kernel;
    // A band of rows 1 to 4 goes as row 1 alone, rows 2 and 3 together, then row 4 alone.
    for (int r = first_row; r < end;) {
        // Two rows share a chroma row when the first is even; the last row of
        // an odd height, or a band edge, goes alone.
        const bool pair = r % 2 == 0 && r + 1 < end;
        // With height 5 and two chroma rows, row 4 asks for chroma row 2 and gets row 1, the last
        // one.
        const size_t chroma_row = static_cast<size_t>(std::min(r / 2, planes.chroma_rows - 1)) * planes.chroma_width;
        const uint8_t* y0 = planes.y + static_cast<size_t>(r) * width;
        uint8_t* out0 = out + (r - first_row) * out_stride;
        kernel(y0, pair ? y0 + width : nullptr, planes.u + chroma_row, planes.v + chroma_row, width,
               planes.chroma_width, options, out0, pair ? out0 + out_stride : nullptr);
        r += pair ? 2 : 1;
    }
}

void convert_reference_frame(const YuvPlanes& planes, ConvertOptions options, uint8_t* rgb) {
    // The rows are packed without padding, so `rgb` must hold 3 * width * height bytes.
    convert_rows(reference_path(), planes, 0, planes.height, options, rgb,
                 3 * static_cast<ptrdiff_t>(planes.width));
}
