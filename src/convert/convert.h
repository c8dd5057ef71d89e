#pragma once

#include <cstdint>

// Colour matrix and component order of one run; fixed for every frame.
struct ConvertOptions {
    bool studio_range = false;  // -rgb16-235
    bool bgr_order = false;     // -bgr
};

// Converts one pixel row of `width` >= 2 pixels. Pixel c takes chroma sample
// c / 2 of the given chroma rows; the last column of an odd width takes the
// last whole block's sample, (width / 2) - 1.
void convert_row_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                           ConvertOptions options, uint8_t* rgb);

// Fills `rgb` (height rows of 3 * width bytes, top row first) from the planes.
// Every pixel is written. Rows and columns beyond the last whole 2x2 block of
// an odd size take the nearest block's chroma; a frame with no whole block
// (width or height 1) uses neutral chroma.
void convert_frame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                   ConvertOptions options, uint8_t* rgb);
