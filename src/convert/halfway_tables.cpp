#include "convert/halfway_tables.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "convert/integer_forms.h"
#include "convert/pixel.h"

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

static HalfwayColumns build_halfway_columns() {
    const HalfwayDown& h = halfway_down();
    HalfwayColumns c{};
    for (int s = 0; s < 256; ++s) {
        const uint8_t bit = static_cast<uint8_t>(1u << (s >> 4 & 7));
        if (table_bit(h.red, 0, static_cast<uint8_t>(s))) (s < 128 ? c.red_low : c.red_high)[s & 15] |= bit;
        if (table_bit(h.blue, 0, static_cast<uint8_t>(s))) (s < 128 ? c.blue_low : c.blue_high)[s & 15] |= bit;
    }
    return c;
}

const HalfwayColumns& halfway_columns() {
    static const HalfwayColumns columns = build_halfway_columns();
    return columns;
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

// On a half, 1000 G + 500 is a multiple of 1000: their quotient is G rounded
// up, before clamping, and the table says whether the doubles take one less.
static void fix_full_green_pixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgb) {
    const int up = (1164 * y + full_matrix.g_v * (v - 128) + full_matrix.g_u * (u - 128) + full_matrix.k_constant) / 1000;
    rgb[1] = static_cast<uint8_t>(std::clamp(up - table_bit(green_halfway_down().full, u, v), 0, 255));
}

void fix_full_green(const int16_t* half_even, const int16_t* half_odd, int samples, const uint8_t* y,
                    const uint8_t* u, const uint8_t* v, uint8_t* out) {
    for (int j = 0; j < samples; ++j) {
        if (half_even[j] != 0) fix_full_green_pixel(y[2 * j], u[j], v[j], out + 6 * j);
        if (half_odd[j] != 0) fix_full_green_pixel(y[2 * j + 1], u[j], v[j], out + 6 * j + 3);
    }
}

void fix_green_samples(const int16_t* half, int samples, const uint8_t* y, const uint8_t* u, uint8_t* out) {
    const uint8_t* table = green_halfway_down().studio;
    for (int j = 0; j < samples; ++j) {
        if (half[j] == 0) continue;
        for (int p = 2 * j; p < 2 * j + 2; ++p) {
            out[3 * p + 1] = static_cast<uint8_t>(out[3 * p + 1] - table_bit(table, y[p], u[j]));
        }
    }
}
