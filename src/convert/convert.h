#pragma once

#include <cstddef>
#include <cstdint>

// Colour matrix and component order of one run; fixed for every frame.
struct ConvertOptions {
    bool studio_range = false;  // -rgb16-235
    bool bgr_order = false;     // -bgr
};

// The three planes of one frame, as the conversion reads them. Pixel (r, c)
// takes chroma sample (min(r / 2, chroma_rows - 1), min(c / 2, chroma_width - 1)):
// its own block's, or at an odd edge without samples of its own the nearest
// block's. A frame with no chroma samples (width or height 1 with whole
// blocks only) uses neutral chroma.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int chroma_width = 0;  // samples in a chroma row
    int chroma_rows = 0;
};

// The ways a frame can be converted. Every path gives the same bytes as the
// reference; the fast ones exist only on x86 and only where the CPU has them.
enum class ConvertPath { reference, sse2, avx2 };

bool convert_path_available(ConvertPath path);

// The fastest available path, chosen once by the CPU's features.
ConvertPath best_convert_path();

// The reference frame that every path is proven against (a run converts
// bands with convert_rows instead): fills `rgb`, height rows of 3 * width
// bytes, top row first, from the planes with the reference path.
void convert_frame(const YuvPlanes& planes, ConvertOptions options, uint8_t* rgb);

// Converts rows first_row .. first_row + rows - 1 of the frame, as
// convert_frame would, with the given path. Row r goes to
// out + (r - first_row) * out_stride; a negative stride lays the rows out
// bottom-up, which is how a flipped frame is written without a second pass.
void convert_rows(ConvertPath path, const YuvPlanes& planes, int first_row, int rows, ConvertOptions options,
                  uint8_t* out, ptrdiff_t out_stride);
