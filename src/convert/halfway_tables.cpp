// SPDX-License-Identifier: BSD-2-Clause
#include "convert/halfway_tables.h"

#include <algorithm>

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

const HalfwayDown& halfway_down_table() {
    static const HalfwayDown table = build_halfway_down();
    return table;
}

static HalfwayColumns build_halfway_columns() {
    const HalfwayDown& h = halfway_down_table();
    HalfwayColumns c{};
    for (int s = 0; s < 256; ++s) {
        const uint8_t bit = static_cast<uint8_t>(1u << (s >> 4 & 7));
        if (halfway_bit(h.red, static_cast<uint8_t>(s))) (s < 128 ? c.red_low : c.red_high)[s & 15] |= bit;
        if (halfway_bit(h.blue, static_cast<uint8_t>(s))) (s < 128 ? c.blue_low : c.blue_high)[s & 15] |= bit;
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

static constexpr int residue(int n) { return ((n % 1000) + 1000) % 1000; }

// G on a half at (y, u, v) rounded up before clamping, floor(n / 1000 + 1/2).
static constexpr int green_rounded_up(const GreenTerms& t, int y, int u, int v) {
    const int n = t.luma_scale * (y - t.luma_offset) + t.v_coefficient * (v - 128) + t.u_coefficient * (u - 128);
    return (n + 500 - residue(n + 500)) / 1000;
}

// Whether the doubles round the half at (y, u, v) down, where that changes
// the clamped byte.
static constexpr bool green_rounds_down(const GreenTerms& t, int y, int u, int v) {
    const int up = green_rounded_up(t, y, u, v);
    if (up <= 0 || up > 255) return false;
    uint8_t r = 0, g = 0, b = 0;
    t.studio ? yuv_to_rgb_studio(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), &r, &g, &b)
             : yuv_to_rgb_full(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), &r, &g, &b);
    return g + 1 == up;
}

static constexpr GreenTerms full_green_terms{1164, 16, -813, -392, false};
static constexpr GreenTerms studio_green_terms{1000, 0, -698, -336, true};

// By chroma pair: every Y whose luma part meets the pair's residue (at most
// two, 250 apart).
static constexpr FullGreenDown build_full_green_down() {
    const GreenTerms& t = full_green_terms;
    int y_of_residue[1000][2] = {}, count[1000] = {};
    for (int y = 0; y < 256; ++y) {
        const int r = residue(t.luma_scale * (y - t.luma_offset));
        y_of_residue[r][count[r]++] = y;
    }
    FullGreenDown table{};
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; v += 4) {
            const int r = residue(500 - t.v_coefficient * (v - 128) - t.u_coefficient * (u - 128));
            for (int k = 0; k < count[r]; ++k) {
                if (green_rounds_down(t, y_of_residue[r][k], u, v)) table.rows[u] |= uint64_t{1} << (v / 4);
            }
        }
    }
    return table;
}

constinit const FullGreenDown full_green_down_table = build_full_green_down();

// Every chroma pair on a half: the largest result that the doubles round
// down is its limit, less one. The exhaustive test of every path proves that
// the results below it all round down and the others up, and that no two
// such pairs share a slot.
static StudioGreenLimits build_studio_green_limits() {
    const GreenTerms& t = studio_green_terms;
    StudioGreenLimits limits{};
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            if (residue(t.v_coefficient * (v - 128) + t.u_coefficient * (u - 128)) != 500) continue;
            int largest_down = 0;
            for (int y = 0; y < 256; ++y) {
                if (green_rounds_down(t, y, u, v)) largest_down = std::max(largest_down, green_rounded_up(t, y, u, v));
            }
            if (largest_down == 0) continue;
            const int slot = studio_green_slot(u);
            limits.key[slot] = static_cast<uint8_t>(u);
            limits.limit[slot] = static_cast<uint8_t>(largest_down + 1);
        }
    }
    return limits;
}

const StudioGreenLimits& studio_green_limits() {
    static const StudioGreenLimits limits = build_studio_green_limits();
    return limits;
}
