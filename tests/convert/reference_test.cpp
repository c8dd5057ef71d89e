// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "convert/convert.h"
#include "convert/pixel.h"
#include "support/frame_model.h"
#include "support/guarded_rows.h"
#include "support/pixel_cases.h"
#include "support/random_bytes.h"

namespace {

using Converter = void (*)(uint8_t, uint8_t, uint8_t, uint8_t*, uint8_t*, uint8_t*);

// The bytes are widened to int to match the expected triple, and y, u and v are cast because a
// uint8_t would be streamed as a character.
void expect_pixels(Converter convert, const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        uint8_t r = 0, g = 0, b = 0;
        convert(c.y, c.u, c.v, &r, &g, &b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), c.rgb) << "Y " << int(c.y) << ", U " << int(c.u) << ", V " << int(c.v);
    }
}

TEST(PixelConverters, FullRange) { expect_pixels(yuv_to_rgb_full, full_range_cases()); }

TEST(PixelConverters, StudioRange) { expect_pixels(yuv_to_rgb_studio, studio_range_cases()); }

// With both chroma values at 128 the studio conversion must return Y itself for all 256 levels,
// including those below 16 and above 235. The full conversion differs here: it takes 16 to 0 and
// 235 to 255.
TEST(PixelConverters, StudioKeepsEveryGreyLevel) {
    for (int y = 0; y < 256; ++y) {
        uint8_t r, g, b;
        yuv_to_rgb_studio(static_cast<uint8_t>(y), 128, 128, &r, &g, &b);
        ASSERT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{y, y, y}));
    }
}

TEST(RoundAndClamp, HalvesGoAwayFromZeroAndEndsClamp) {
    // 2.5 tells this rounding from half-to-even, which would give 2. The negative and the large
    // inputs must end at 0 and 255 and not wrap around as a plain cast to a byte could.
    const std::pair<double, int> cases[] = {
        // x + 0.5 is rounded to double before truncation: the largest double below
        // one half sums to exactly 1.
        {0.0, 0},      {0.49999999999999994, 1}, {0.4999999999999999, 0}, {0.5, 1},     {1.5, 2},   {2.5, 3},
        {254.5, 255},  {255.4, 255},             {255.5, 255}, {900.0, 255},
        {-0.4, 0},     {-0.5, 0},                {-1.5, 0},    {-900.0, 0}};
    for (const auto& [x, expected] : cases) EXPECT_EQ(round_and_clamp(x), expected) << x;
}

// The reference conversion of one pixel, in RGB order.
std::array<uint8_t, 3> reference_pixel(int y, int u, int v, bool studio) {
    // Left uninitialised because the chosen converter fills all three bytes through the pointers.
    std::array<uint8_t, 3> p;
    (studio ? yuv_to_rgb_studio : yuv_to_rgb_full)(static_cast<uint8_t>(y), static_cast<uint8_t>(u),
                                                   static_cast<uint8_t>(v), &p[0], &p[1], &p[2]);
    return p;
}

// The reference conversion is given no stride, so its rows lie end to end and the whole frame can
// be guarded as a single row of 3 * width * height bytes. The size_t cast makes the product size_t
// arithmetic.
std::vector<uint8_t> converted(const YuvPlanes& planes, ConvertOptions o) {
    // One row of the whole frame between guard bytes, which also show a
    // pixel left unwritten.
    GuardedRows rgb = guarded_rows(3 * size_t(planes.width) * planes.height, 1);
    convert_reference_frame(planes, o, guarded_row(rgb, 0));
    EXPECT_EQ(guard_damage(rgb), "") << planes.width << "x" << planes.height;
    return guarded_contents(rgb);
}

// The planes only point into the caller's vectors, which outlive this call. Chroma length is not
// checked here, so u and v must hold enough samples for the whole 2x2 blocks of w by h.
std::vector<uint8_t> converted(const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                               const std::vector<uint8_t>& v, int w, int h, ConvertOptions o) {
    return converted(whole_block_planes(y.data(), u.data(), v.data(), w, h), o);
}

TEST(ConvertFrame, TwoByTwoSharesOneChromaSample) {
    const std::vector<uint8_t> y = {16, 126, 235, 100}, u = {128}, v = {200};
    const std::vector<uint8_t> rgb = converted(y, u, v, 2, 2, {});
    for (int p = 0; p < 4; ++p) {
        const auto e = reference_pixel(y[p], 128, 200, false);
        EXPECT_EQ((std::array<uint8_t, 3>{rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]}), e) << "pixel " << p;
    }
    // Y 100 with V 200 is a known pixel: R 213, G 39, B 98.
    EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + 9, rgb.end())), (std::vector<uint8_t>{213, 39, 98}));
}

TEST(ConvertFrame, FourByTwoUsesOneChromaSamplePerBlock) {
    // Luma is the same everywhere, so any difference between the left and right halves can come
    // only from chroma.
    const std::vector<uint8_t> y(8, 100), u = {128, 50}, v = {200, 128};
    const std::vector<uint8_t> rgb = converted(y, u, v, 4, 2, {});
    const std::array<uint8_t, 3> left = reference_pixel(100, 128, 200, false);
    const std::array<uint8_t, 3> right = reference_pixel(100, 50, 128, false);
    // If both blocks gave the same colour, the loop below could not notice a sample used for the
    // wrong block.
    ASSERT_NE(left, right);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint8_t* p = &rgb[3 * (r * 4 + c)];
            EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c < 2 ? left : right) << r << "," << c;
        }
    }
}

TEST(ConvertFrame, BgrExchangesFirstAndLastByteOfEveryPixel) {
    const int w = 6, h = 4;
    const auto y = random_bytes(w * h, 1), u = random_bytes(w * h / 4, 2), v = random_bytes(w * h / 4, 3);
    for (bool studio : {false, true}) {
        // The options are studio range first, then BGR order, so the two frames differ in byte
        // order alone.
        const auto rgb = converted(y, u, v, w, h, {studio, false});
        const auto bgr = converted(y, u, v, w, h, {studio, true});
        for (size_t p = 0; p < rgb.size(); p += 3) {
            EXPECT_EQ(bgr[p], rgb[p + 2]);
            EXPECT_EQ(bgr[p + 1], rgb[p + 1]);
            EXPECT_EQ(bgr[p + 2], rgb[p]);
        }
    }
}

// Both layouts of odd sizes: whole blocks only, where an odd edge takes the
// nearest block's chroma, and rounded up, where it has samples of its own.
TEST(ConvertFrame, EverySizeWritesEveryPixelFromItsOwnOrNearestBlock) {
    for (int w = 1; w <= 7; ++w) {
        for (int h = 1; h <= 7; ++h) {
            // Rounding up gives width 5 three chroma columns where whole blocks give two. Buffers
            // of the rounded-up size are therefore long enough for both layouts.
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            // The seeds run over 11 to 77 for Y, 101 to 707 for U and 1001 to 7007 for V, so no
            // two planes in the test share one.
            const auto y = random_bytes(size_t(w) * h, w * 10 + h);
            const auto u = random_bytes(size_t(cw) * ch, w * 100 + h), v = random_bytes(size_t(cw) * ch, w + h * 1000);
            const YuvPlanes layouts[] = {whole_block_planes(y.data(), u.data(), v.data(), w, h),
                                         YuvPlanes{y.data(), u.data(), v.data(), w, h, cw, ch}};
            for (const YuvPlanes& planes : layouts) {
                for (ConvertOptions o : {ConvertOptions{false, false}, ConvertOptions{true, true}}) {
                    EXPECT_EQ(converted(planes, o), expected_frame(planes, o.studio_range, o.bgr_order, false))
                        << w << "x" << h << " chroma " << planes.chroma_width << "x" << planes.chroma_rows;
                }
            }
        }
    }
}

// 3x3 rounded up: the last column and row take samples of their own.
TEST(ConvertFrame, RoundedUpOddEdgesUseTheirOwnSamples) {
    // Chroma is 2x2 and only two samples are not neutral: V of sample 1, top right, and U of
    // sample 3, bottom right. Column 2 and row 2 each map to chroma index 2 / 2 = 1, so pixel (1,
    // 2) uses sample 1 and pixel (2, 2) uses sample 3. Taking the nearest whole block instead
    // would use sample 0 and turn both grey.
    const std::vector<uint8_t> y(9, 126), u = {128, 128, 128, 50}, v = {128, 200, 128, 128};
    const auto rgb = converted(YuvPlanes{y.data(), u.data(), v.data(), 3, 3, 2, 2}, {});
    const auto pixel = [&](int r, int c) {
        const uint8_t* p = &rgb[3 * (r * 3 + c)];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    const std::array<uint8_t, 3> grey = {128, 128, 128};
    EXPECT_EQ(pixel(0, 0), grey);
    EXPECT_EQ(pixel(1, 1), grey);
    EXPECT_EQ(pixel(0, 2), reference_pixel(126, 128, 200, false));
    EXPECT_EQ(pixel(1, 2), reference_pixel(126, 128, 200, false));
    EXPECT_EQ(pixel(2, 0), grey);
    EXPECT_EQ(pixel(2, 2), reference_pixel(126, 50, 128, false));
}

// A height of 1 holds no whole 2x2 block, so there is no chroma sample to borrow and the empty
// planes suffice. At neutral 128, Y 16 becomes 0, 235 becomes 255 and 126 becomes 128.
TEST(ConvertFrame, OneRowWideFrameUsesNeutralChroma) {
    const std::vector<uint8_t> y = {16, 235, 126}, none;
    const auto rgb = converted(y, none, none, 3, 1, {});
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 128, 128, 128}));
}

}  // namespace
