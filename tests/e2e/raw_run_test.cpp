// SPDX-License-Identifier: BSD-2-Clause
// Whole runs of the program into raw RGB24 files.
#include <gtest/gtest.h>

#include <array>

#include <sys/stat.h>

#include "clip.h"
#include "support/frame_model.h"

namespace {

using Pixel = std::array<uint8_t, 3>;

// Writes each pixel per_row times in a row: with per_row 2, pixels a and b become a a b b, which
// is two rows of 6 bytes.
std::vector<uint8_t> repeat(const std::vector<Pixel>& rows_of_pixels, int per_row) {
    std::vector<uint8_t> bytes;
    for (const Pixel& p : rows_of_pixels) {
        for (int i = 0; i < per_row; ++i) bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// A 2x4 frame of two block rows: Y 100, U 128, V 200 on top and Y 200, U 50,
// V 128 below; their pixels are known values of both matrices.
const Clip two_blocks = {{100, 100, 100, 100, 200, 200, 200, 200}, {128, 50}, {200, 128}};

struct LayoutCase {
    const char* name;
    std::vector<std::string> flags;
    std::vector<Pixel> rows;  // one pixel value per row, in file order
};
// Gives GoogleTest the case's name to print instead of the struct's members.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class RawLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RawLayout, WritesKnownPixelsInTheChosenOrder) {
    TempDir dir;
    write_clip(dir / "clip", two_blocks);
    std::vector<std::string> args = {"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "2", "-h", "4"};
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    const ProcessResult r = run_yuvrgb(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Frame 1 / 1\n");
    EXPECT_EQ(r.err, "");
    // Two equal pixels in each of four rows, 24 bytes in all. The exact comparison also catches
    // padding or a header in the file.
    EXPECT_EQ(read_file(dir / "out.rgb"), repeat(GetParam().rows, 2));
}

// Expected bytes in R, G, B order. A chroma value of 128 is neutral, which shows in the studio
// pairs: blue in studio_top is its Y, 100, and red in studio_bottom is its Y, 200.
const Pixel full_top = {213, 39, 98}, full_bottom = {214, 245, 57};
const Pixel studio_top = {199, 50, 100}, studio_bottom = {200, 226, 65};
// Turns RGB into BGR and back; green stays in the middle.
Pixel swapped(Pixel p) { return {p[2], p[1], p[0]}; }

// Flipping changes only the order of rows and -bgr only the order of bytes within a pixel: {214,
// 245, 57} is written as 57, 245, 214. The last case spells its switches in capitals, which must
// work just the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawLayout,
    testing::Values(
        LayoutCase{"DefaultIsBottomUpRgb", {}, {full_bottom, full_bottom, full_top, full_top}},
        LayoutCase{"NoFlipIsTopDown", {"-noflip"}, {full_top, full_top, full_bottom, full_bottom}},
        LayoutCase{"Bgr", {"-bgr"}, {swapped(full_bottom), swapped(full_bottom), swapped(full_top), swapped(full_top)}},
        LayoutCase{"Studio", {"-rgb16-235", "-noflip"}, {studio_top, studio_top, studio_bottom, studio_bottom}},
        LayoutCase{"StudioBgrFlipped", {"-RGB16-235", "-BGR"},
                   {swapped(studio_bottom), swapped(studio_bottom), swapped(studio_top), swapped(studio_top)}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct SizeCase {
    int width, height, frames;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class RawFrames : public testing::TestWithParam<SizeCase> {};

TEST_P(RawFrames, EveryFrameMatchesTheReference) {
    const SizeCase s = GetParam();
    TempDir dir;
    // The seed depends on the width, so sizes of different width get different samples.
    const Clip clip = random_clip(s.width, s.height, s.frames, 7 + s.width);
    write_clip(dir / "clip", clip);
    // Distances between frames in the planes, not counts of whole blocks. For 4x3, chroma is 12 /
    // 4 = 3 bytes a frame although only two whole 2x2 blocks fit; stepping by 2 would misplace
    // every frame after the first.
    const size_t luma = size_t(s.width) * s.height, chroma = luma / 4;
    for (bool studio : {false, true}) {
        for (bool flip : {true, false}) {
            std::vector<std::string> args = {"-i", dir / "clip", "-o", dir / "out.rgb", "-w",
                                             std::to_string(s.width), "-h", std::to_string(s.height)};
            // BGR order goes along with the studio matrix, so four runs cover both matrices, both
            // byte orders and both row orders. This is why expected_frame is given studio twice.
            if (studio) args.insert(args.end(), {"-rgb16-235", "-bgr"});
            if (!flip) args.push_back("-noflip");
            const ProcessResult r = run_yuvrgb(args);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, progress_lines(s.frames));
            EXPECT_EQ(r.err, "");
            std::vector<uint8_t> expected;
            for (int k = 0; k < s.frames; ++k) {
                const auto frame = expected_frame(whole_block_planes(&clip.y[k * luma], clip.u.data() + k * chroma,
                                                                     clip.v.data() + k * chroma, s.width, s.height),
                                                  studio, studio, flip);
                expected.insert(expected.end(), frame.begin(), frame.end());
            }
            // All four runs write the same file, so each has to replace what the one before it
            // left.
            EXPECT_EQ(read_file(dir / "out.rgb"), expected) << "studio " << studio << " flip " << flip;
        }
    }
}

// A small clip of three frames, odd sizes whose plane lengths can satisfy the
// length rule, frames without any whole block, and frames written in several bands (an odd height then
// starts the flipped bands on odd rows).
INSTANTIATE_TEST_SUITE_P(Sizes, RawFrames,
                         testing::Values(SizeCase{4, 2, 3}, SizeCase{352, 288, 2}, SizeCase{6, 6, 2},
                                         SizeCase{3, 4, 2}, SizeCase{4, 3, 2}, SizeCase{5, 4, 1},
                                         SizeCase{1, 4, 2}, SizeCase{8, 1, 2}, SizeCase{2, 2, 1},
                                         SizeCase{1000, 131, 2}));

// No frames is a success and not an error: no progress line is printed, but the output is still
// created.
TEST(RawRun, EmptyPlanesGiveAnEmptyOutput) {
    TempDir dir;
    write_clip(dir / "clip", {});
    // Old content that has to be gone afterwards, which shows that the output is truncated even
    // when nothing is written to it.
    write_file(dir / "out.rgb", {1, 2, 3});
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "352", "-h", "288"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(file_exists(dir / "out.rgb"));
    EXPECT_EQ(read_file(dir / "out.rgb").size(), 0u);
}

TEST(RawRun, LongPrefixesWork) {
    TempDir dir;
    // Deeper than any fixed 256-byte name buffer could hold.
    std::string folder = dir.path;
    // Three folders add 121 characters each and the file name 201, so the prefix passes 500. Each
    // single name stays below 255, the usual limit of file systems.
    for (int i = 0; i < 3; ++i) {
        folder += "/" + std::string(120, char('a' + i));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const std::string prefix = folder + "/" + std::string(200, 'c');
    ASSERT_GT(prefix.size(), 500u);
    write_clip(prefix, random_clip(2, 2, 1, 3));
    const ProcessResult r = run_yuvrgb({"-i", prefix, "-o", dir / "out.rgb", "-w", "2", "-h", "2"});
    EXPECT_EQ(r.status, 0) << r.out;
    // One 2x2 frame at three bytes a pixel.
    EXPECT_EQ(read_file(dir / "out.rgb").size(), 12u);
}

TEST(RawRun, EmptyOutputNameIsAttemptedAndFails) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(2, 2, 1, 3));
    // An empty name still counts as a given -o, so the run must fail at the open and not with the
    // usage text.
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", "", "-w", "2", "-h", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error. Output file could not be opened.\n");
}

}  // namespace
