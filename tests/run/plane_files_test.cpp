// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "run/plane_files.h"
#include "support/test_support.h"

namespace {

struct LengthCase {
    int32_t width, height;
    int64_t ly, lu, lv;
    int64_t frames;
    ChromaLayout chroma = ChromaLayout::whole_blocks;
};

TEST(PlaneLayout, FollowsTheLengthRuleOfEitherLayout) {
    const int64_t gib = int64_t{1} << 30;
    const ChromaLayout rounded = ChromaLayout::rounded_up;
    const LengthCase cases[] = {
        {4, 2, 0, 0, 0, 0},       // three empty planes
        {4, 2, 24, 6, 6, 3},      // three 4x2 frames
        {4, 2, 24, 6, 7, -1},     // U and V differ
        {4, 2, 24, 5, 5, -1},     // Y is not four times U
        {4, 2, 20, 5, 5, -1},     // Y is not a multiple of the frame
        {3, 4, 12, 3, 3, 1},      // a 3x4 frame of whole blocks: chroma of 3 bytes, 2 of them used
        {3, 4, 12, 4, 4, 1, rounded},     // the same frame as ffmpeg stores it: 2x2 chroma
        // Exact files of whole blocks, n * w * h and n * floor(w * h / 4) bytes,
        // where 4 * floor(w * h / 4) != w * h.
        {3, 3, 9, 2, 2, 1},
        {3, 3, 27, 6, 6, 3},
        {1, 1, 5, 0, 0, 5},       // no chroma at all
        {5, 3, 4 * 15, 4 * 3, 4 * 3, 4},
        {721, 481, 3LL * 721 * 481, 3LL * (721 * 481 / 4), 3LL * (721 * 481 / 4), 3},
        {4097, 3, 7LL * 4097 * 3, 7LL * 3072, 7LL * 3072, 7},
        {3, 3, 27, 6, 7, -1},     // exact but U and V differ
        {3, 3, 27, 5, 5, -1},     // one chroma byte short of three frames
        {3, 3, 26, 6, 6, -1},     // Y not a multiple of the frame
        {1, 1, 4, 1, 1, 4},       // Y four times U: the chroma bytes are never read
        {3, 3, 36, 9, 9, 4},
        {3, 3, 18, 8, 8, 2, rounded},     // two 3x3 frames with 2x2 chroma
        {5, 3, 15, 6, 6, 1, rounded},
        {1, 1, 3, 3, 3, 3, rounded},      // a chroma sample for every pixel
        {721, 481, 2LL * 721 * 481, 2LL * 361 * 241, 2LL * 361 * 241, 2, rounded},
        {721, 481, 2LL * 721 * 481, 2LL * 361 * 241, 2LL * 361 * 241 + 1, -1},
        {5, 3, 15, 6, 6 * 2, -1},
        // Planes of 2 GiB and more: 1000 frames of 1920x1080.
        {1920, 1080, 1000LL * 2073600, 1000LL * 518400, 1000LL * 518400, 1000},
        {1920, 1080, 16 * gib, 4 * gib, 4 * gib, -1},
        {4, 2, -1, 0, 0, -1},     // a length that could not be read
        {4, 2, 0, INT64_MAX / 2, INT64_MAX / 2, -1},  // 4 * U would overflow
    };
    for (const LengthCase& c : cases) {
        const PlaneLayout layout = layout_of_lengths(PlaneLengths{c.ly, c.lu, c.lv}, frame_geometry(c.width, c.height));
        EXPECT_EQ(layout.frames, c.frames) << c.width << "x" << c.height << ": " << c.ly << " " << c.lu << " " << c.lv;
        if (c.frames > 0) {
            EXPECT_EQ(layout.chroma, c.chroma) << c.width << "x" << c.height;
        }
    }
}

TEST(PlaneLayout, TheReasonGivesTheLengthsAndWhatAFrameNeeds) {
    EXPECT_EQ(inconsistent_lengths_reason("c", PlaneLengths{24, 5, -1}, frame_geometry(4, 2)),
              "c.y, c.u, c.v: 24, 5 and (unknown) bytes, but each 4x2 frame needs 8 bytes of Y and 2 each of U and V");
    EXPECT_EQ(inconsistent_lengths_reason("c", PlaneLengths{15, 6, 5}, frame_geometry(5, 3)),
              "c.y, c.u, c.v: 15, 6 and 5 bytes, but each 5x3 frame needs 15 bytes of Y and 3 each of U and V, or 6 "
              "each with odd edges rounded up");
}

TEST(PlaneFiles, NamesHaveNoLengthLimit) {
    const std::string prefix(1000, 'p');
    EXPECT_EQ(plane_file_name(prefix.c_str(), "u"), prefix + ".u");
}

TEST(PlaneFiles, LengthLeavesThePositionAlone) {
    TempDir dir;
    write_file(dir / "a.y", random_bytes(100, 1));
    Failure failure;
    const File f = open_plane_file((dir / "a").c_str(), "y", failure);
    ASSERT_EQ(std::fseek(f.get(), 10, SEEK_SET), 0);
    EXPECT_EQ(file_length(f.get()), 100);
    EXPECT_EQ(std::ftell(f.get()), 10);
}

TEST(PlaneFiles, LengthBeyondFourGiB) {
    TempDir dir;
    const std::string name = dir / "big.y";
    write_file(name, {});
    const int64_t length = (int64_t{5} << 30) + 3;
    ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(length)), 0);  // sparse: costs no disk
    Failure failure;
    const File f = open_plane_file((dir / "big").c_str(), "y", failure);
    EXPECT_EQ(file_length(f.get()), length);
}

// The failure names the plane; the reason says why (the system's text, or
// that it is not a regular file).
TEST(PlaneFiles, MissingOrNotRegularCannotBeOpened) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d.y").c_str(), 0755), 0);
    for (const std::string& prefix : {dir / "missing", dir / "d"}) {
        Failure failure;
        EXPECT_EQ(open_plane_file(prefix.c_str(), "y", failure), nullptr) << prefix;
        EXPECT_EQ(failure.message, "Unable to open file " + prefix + ".y.\n");
        EXPECT_TRUE(is_diagnostic("yuvrgb: " + failure.reason + "\n", prefix + ".y")) << failure.reason;
    }
    Failure none;
    write_file(dir / "a.y", random_bytes(1, 1));
    EXPECT_NE(open_plane_file((dir / "a").c_str(), "y", none), nullptr);
    EXPECT_FALSE(has_failed(none));
}

}  // namespace
