#include "convert/convert.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "convert/convert_kernels.h"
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
static void convert_columns(const uint8_t* y, const uint8_t* u, const uint8_t* v, int first, int width,
                            int chroma_width, uint8_t* rgb) {
    for (int c = first; c < width; ++c) {
        const int s = std::min(c / 2, chroma_width - 1);
        convert_pixel<Studio, Bgr>(y[c], u[s], v[s], rgb + 3 * c);
    }
}

void convert_columns_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v, int first, int width,
                               int chroma_width, ConvertOptions options, uint8_t* rgb) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        convert_columns<Studio, Bgr>(y, u, v, first, width, chroma_width, rgb);
    });
}

void convert_row_pair_reference(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_columns_reference(y0, u, v, 0, width, chroma_width, options, out0);
    if (y1 != nullptr) convert_columns_reference(y1, u, v, 0, width, chroma_width, options, out1);
}

// Whether the doubles round the exact half of (luma + chroma) / 1000 down for
// this chroma sample, judged at the first Y where the two roundings differ
// after clamping; false where no such Y exists.
static bool rounds_half_down(int chroma_coefficient, int sample, bool red) {
    for (int y = 0; y < 256; ++y) {
        const int n = 1164 * (y - 16) + chroma_coefficient * (sample - 128);
        if (((n % 1000) + 1000) % 1000 != 500) continue;
        const int up = std::clamp(n >= 0 ? (n + 500) / 1000 : -((-n + 500) / 1000), 0, 255);
        const int down = std::clamp(n >= 0 ? (n - 500) / 1000 : -((-n - 500) / 1000), 0, 255);
        if (up == down) continue;
        uint8_t r, g, b;
        red ? yuv_to_rgb_full(static_cast<uint8_t>(y), 128, static_cast<uint8_t>(sample), &r, &g, &b)
            : yuv_to_rgb_full(static_cast<uint8_t>(y), static_cast<uint8_t>(sample), 128, &r, &g, &b);
        return (red ? r : b) == down;
    }
    return false;
}

static HalfwayDown build_halfway_down() {
    HalfwayDown h{};
    for (int s = 0; s < 256; ++s) {
        if (rounds_half_down(1596, s, true)) h.red[s >> 3] |= static_cast<uint8_t>(1u << (s & 7));
        if (rounds_half_down(2017, s, false)) h.blue[s >> 3] |= static_cast<uint8_t>(1u << (s & 7));
    }
    return h;
}

const HalfwayDown& halfway_down() {
    static const HalfwayDown table = build_halfway_down();
    return table;
}

// G times 1000 in exact decimals: scale * (Y - offset) + v * (V - 128) + u * (U - 128).
struct GreenTerms {
    int luma_scale, luma_offset, v_coefficient, u_coefficient;
    bool studio;
};

static int residue(int n) { return ((n % 1000) + 1000) % 1000; }

// 1 where the doubles round the half at (y, u, v) down against the integers'
// floor(n / 1000 + 1/2), clamped; 0 where they agree.
static int green_rounds_down(const GreenTerms& t, int y, int u, int v) {
    const int n = t.luma_scale * (y - t.luma_offset) + t.v_coefficient * (v - 128) + t.u_coefficient * (u - 128);
    const int up = std::clamp((n + 500 - residue(n + 500)) / 1000, 0, 255);
    uint8_t r, g, b;
    t.studio ? yuv_to_rgb_studio(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), &r, &g, &b)
             : yuv_to_rgb_full(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), &r, &g, &b);
    return g + 1 == up ? 1 : 0;
}

static void set_bit(uint8_t* table, int row, int column) {
    table[32 * row + (column >> 3)] |= static_cast<uint8_t>(1u << (column & 7));
}

// By chroma pair: every Y whose luma part meets the pair's residue.
static void fill_full_green(const GreenTerms& t, uint8_t* table) {
    std::vector<int> y_of_residue[1000];
    for (int y = 0; y < 256; ++y) y_of_residue[residue(t.luma_scale * (y - t.luma_offset))].push_back(y);
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            const int chroma = t.v_coefficient * (v - 128) + t.u_coefficient * (u - 128);
            for (int y : y_of_residue[residue(500 - chroma)]) {
                if (green_rounds_down(t, y, u, v)) set_bit(table, u, v);
            }
        }
    }
}

// By Y and U: the one V in range, if any, that meets their residue.
static void fill_studio_green(const GreenTerms& t, uint8_t* table) {
    int v_of_residue[1000];
    std::fill(std::begin(v_of_residue), std::end(v_of_residue), -1);
    for (int v = 0; v < 256; ++v) v_of_residue[residue(t.v_coefficient * (v - 128))] = v;
    for (int y = 0; y < 256; ++y) {
        for (int u = 0; u < 256; ++u) {
            const int v = v_of_residue[residue(500 - t.luma_scale * (y - t.luma_offset) - t.u_coefficient * (u - 128))];
            if (v >= 0 && green_rounds_down(t, y, u, v)) set_bit(table, y, u);
        }
    }
}

static GreenHalfwayDown build_green_halfway_down() {
    GreenHalfwayDown h{};
    fill_full_green(GreenTerms{1164, 16, -813, -392, false}, h.full);
    fill_studio_green(GreenTerms{1000, 0, -698, -336, true}, h.studio);
    return h;
}

const GreenHalfwayDown& green_halfway_down() {
    static const GreenHalfwayDown table = build_green_halfway_down();
    return table;
}

void fix_green_samples(uint32_t halves, const uint8_t* y, const uint8_t* u, uint8_t* out) {
    const uint8_t* table = green_halfway_down().studio;
    for (; halves != 0; halves &= halves - 1) {
        const int bit = __builtin_ctz(halves);
        if (bit % 2 != 0) continue;
        for (int p = bit; p < bit + 2; ++p) {
            out[3 * p + 1] = static_cast<uint8_t>(out[3 * p + 1] - table_bit(table, y[p], u[p / 2]));
        }
    }
}

bool convert_path_available(ConvertPath path) {
    switch (path) {
        case ConvertPath::reference:
            return true;
#if YUVRGB_X86
        case ConvertPath::sse2:
            return __builtin_cpu_supports("sse2");
        case ConvertPath::avx2:
            return __builtin_cpu_supports("avx2");
#else
        default:
            return false;
#endif
    }
    return false;
}

static ConvertPath choose_convert_path() {
    for (ConvertPath p : {ConvertPath::avx2, ConvertPath::sse2}) {
        if (convert_path_available(p)) return p;
    }
    return ConvertPath::reference;
}

ConvertPath best_convert_path() {
    static const ConvertPath chosen = choose_convert_path();
    return chosen;
}

static RowPairKernel kernel_of(ConvertPath path) {
#if YUVRGB_X86
    if (path == ConvertPath::avx2) return convert_row_pair_avx2;
    if (path == ConvertPath::sse2) return convert_row_pair_sse2;
#endif
    (void)path;
    return convert_row_pair_reference;
}

// A frame without chroma samples: one pixel wide or high, whole blocks only.
static void convert_row_without_chroma(const uint8_t* y, int pixels, ConvertOptions options, uint8_t* rgb) {
    with_options(options, [&]<bool Studio, bool Bgr>() {
        for (int p = 0; p < pixels; ++p) convert_pixel<Studio, Bgr>(y[p], 128, 128, rgb + 3 * p);
    });
}

void convert_rows(ConvertPath path, const YuvPlanes& planes, int first_row, int rows, ConvertOptions options,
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
    const RowPairKernel kernel = kernel_of(path);
    for (int r = first_row; r < end;) {
        // Two rows share a chroma row when the first is even; the last row of
        // an odd height, or a band edge, goes alone.
        const bool pair = r % 2 == 0 && r + 1 < end;
        const size_t chroma_row = static_cast<size_t>(std::min(r / 2, planes.chroma_rows - 1)) * planes.chroma_width;
        const uint8_t* y0 = planes.y + static_cast<size_t>(r) * width;
        uint8_t* out0 = out + (r - first_row) * out_stride;
        kernel(y0, pair ? y0 + width : nullptr, planes.u + chroma_row, planes.v + chroma_row, width,
               planes.chroma_width, options, out0, pair ? out0 + out_stride : nullptr);
        r += pair ? 2 : 1;
    }
}

void convert_frame(const YuvPlanes& planes, ConvertOptions options, uint8_t* rgb) {
    convert_rows(ConvertPath::reference, planes, 0, planes.height, options, rgb,
                 3 * static_cast<ptrdiff_t>(planes.width));
}
