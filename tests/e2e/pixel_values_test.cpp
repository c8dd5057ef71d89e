// SPDX-License-Identifier: BSD-2-Clause
// The program's pixel values: halfway cases whose bytes depend on exact double
// rounding, and every (Y, U, V) triple against the reference converters. These
// catch a build whose arithmetic differs (x87, fused multiply-add, a fast path).
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <utility>

#include "clip.h"
#include "convert/pixel.h"
#include "support/every_triple.h"
#include "support/pixel_cases.h"

namespace {

// One 2x2 block per case, side by side in a frame two rows high.
std::vector<uint8_t> run_blocks(const std::vector<PixelCase>& cases, const std::vector<std::string>& flags) {
    TempDir dir;
    const size_t width = 2 * cases.size();
    Clip clip;
    clip.y.resize(2 * width);
    for (size_t j = 0; j < cases.size(); ++j) {
        for (size_t p : {2 * j, 2 * j + 1, width + 2 * j, width + 2 * j + 1}) clip.y[p] = cases[j].y;
        clip.u.push_back(cases[j].u);
        clip.v.push_back(cases[j].v);
    }
    write_clip(dir / "clip", clip);
    std::vector<std::string> args = {"-i", dir / "clip", "-o", dir / "out.rgb", "-w", std::to_string(width), "-h", "2"};
    args.insert(args.end(), flags.begin(), flags.end());
    const ProcessResult r = run_yuvrgb(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Frame 1 / 1\n");
    return read_file(dir / "out.rgb");
}

void expect_cases(const std::vector<PixelCase>& cases, const std::vector<std::string>& flags) {
    const std::vector<uint8_t> rgb = run_blocks(cases, flags);
    ASSERT_EQ(rgb.size(), 12 * cases.size());
    const size_t row = 6 * cases.size();
    for (size_t j = 0; j < cases.size(); ++j) {
        for (size_t at : {6 * j, 6 * j + 3, row + 6 * j, row + 6 * j + 3}) {
            EXPECT_EQ((std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]}), cases[j].rgb)
                << "Y " << int(cases[j].y) << ", U " << int(cases[j].u) << ", V " << int(cases[j].v);
        }
    }
}

TEST(PixelValues, FullRangeCases) { expect_cases(full_range_cases(), {"-noflip"}); }

TEST(PixelValues, StudioRangeCases) { expect_cases(studio_range_cases(), {"-rgb16-235", "-noflip"}); }

constexpr int side = 4096;
constexpr int blocks_per_row = side / 2;

Clip every_triple_clip() {
    TripleFrame f = every_triple(side);
    return Clip{std::move(f.y), std::move(f.u), std::move(f.v)};
}

// Empty when every pixel of the top-down RGB frame equals the reference;
// otherwise the first few that do not.
std::string mismatches(const Clip& clip, const std::vector<uint8_t>& rgb, bool studio) {
    std::ostringstream report;
    int shown = 0;
    for (size_t p = 0; p < clip.y.size() && shown < 5; ++p) {
        const size_t b = p / side / 2 * blocks_per_row + p % side / 2;
        std::array<uint8_t, 3> e;
        (studio ? yuv_to_rgb_studio : yuv_to_rgb_full)(clip.y[p], clip.u[b], clip.v[b], &e[0], &e[1], &e[2]);
        const std::array<uint8_t, 3> got = {rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
        if (got != e) {
            report << "Y " << int(clip.y[p]) << ", U " << int(clip.u[b]) << ", V " << int(clip.v[b]) << ": got "
                   << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << "\n";
            ++shown;
        }
    }
    return report.str();
}

TEST(PixelValues, EveryTripleMatchesTheReferenceInBothMatrices) {
    TempDir dir;
    const Clip clip = every_triple_clip();
    write_clip(dir / "clip", clip);
    for (bool studio : {false, true}) {
        std::vector<std::string> args = {"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "4096", "-h", "4096", "-noflip"};
        if (studio) args.push_back("-rgb16-235");
        const ProcessResult r = run_yuvrgb(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<uint8_t> rgb = read_file(dir / "out.rgb");
        ASSERT_EQ(rgb.size(), 3 * clip.y.size());
        EXPECT_EQ(mismatches(clip, rgb, studio), "") << (studio ? "studio" : "full") << " range";
    }
}

}  // namespace
