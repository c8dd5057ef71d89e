#include "convert/convert.h"

#include <algorithm>

#include "convert/pixel.h"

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
static void convert_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* rgb) {
    const int blocks = width / 2;
    for (int j = 0; j < blocks; ++j) {
        convert_pixel<Studio, Bgr>(y[2 * j], u[j], v[j], rgb + 6 * j);
        convert_pixel<Studio, Bgr>(y[2 * j + 1], u[j], v[j], rgb + 6 * j + 3);
    }
    if (width % 2 != 0) {
        convert_pixel<Studio, Bgr>(y[width - 1], u[blocks - 1], v[blocks - 1], rgb + 3 * (width - 1));
    }
}

void convert_row_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                           ConvertOptions options, uint8_t* rgb) {
    if (options.studio_range) {
        options.bgr_order ? convert_row<true, true>(y, u, v, width, rgb)
                          : convert_row<true, false>(y, u, v, width, rgb);
    } else {
        options.bgr_order ? convert_row<false, true>(y, u, v, width, rgb)
                          : convert_row<false, false>(y, u, v, width, rgb);
    }
}

// A frame one pixel wide or high has no whole 2x2 block to take chroma from.
static void convert_without_blocks(const uint8_t* y, int pixels, ConvertOptions options, uint8_t* rgb) {
    for (int p = 0; p < pixels; ++p) {
        uint8_t* out = rgb + 3 * p;
        uint8_t* r = options.bgr_order ? out + 2 : out;
        uint8_t* b = options.bgr_order ? out : out + 2;
        if (options.studio_range) {
            yuv_to_rgb_studio(y[p], 128, 128, r, out + 1, b);
        } else {
            yuv_to_rgb_full(y[p], 128, 128, r, out + 1, b);
        }
    }
}

void convert_frame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                   ConvertOptions options, uint8_t* rgb) {
    const int chroma_width = width / 2;
    const int block_rows = height / 2;
    if (chroma_width == 0 || block_rows == 0) {
        convert_without_blocks(y, width * height, options, rgb);
        return;
    }
    const size_t row_bytes = 3 * static_cast<size_t>(width);
    for (int r = 0; r < height; ++r) {
        const size_t chroma_row = static_cast<size_t>(std::min(r / 2, block_rows - 1)) * chroma_width;
        convert_row_reference(y + static_cast<size_t>(r) * width, u + chroma_row, v + chroma_row, width,
                              options, rgb + r * row_bytes);
    }
}
