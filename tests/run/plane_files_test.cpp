#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "run/plane_files.h"
#include "support/test_support.h"

namespace {

struct LengthCase {
    int64_t ly, lu, lv, luma_bytes;
    int64_t frames;
};

TEST(FrameCount, FollowsTheLengthRule) {
    const int64_t gib = int64_t{1} << 30;
    const LengthCase cases[] = {
        {0, 0, 0, 8, 0},          // three empty planes
        {24, 6, 6, 8, 3},         // three 4x2 frames
        {24, 6, 7, 8, -1},        // U and V differ
        {24, 5, 5, 8, -1},        // Y is not four times U
        {20, 5, 5, 8, -1},        // Y is not a multiple of the frame
        {12, 3, 3, 12, 1},        // a 3x4 frame: chroma of 3 bytes
        {9, 2, 2, 9, -1},         // a 3x3 frame can never match: 4 * 2 != 9
        // Planes of 2 GiB and more: 1000 frames of 1920x1080.
        {1000LL * 2073600, 1000LL * 518400, 1000LL * 518400, 2073600, 1000},
        {16 * gib, 4 * gib, 4 * gib, 2073600, -1},
        {-1, 0, 0, 8, -1},        // a length that could not be read
        {0, INT64_MAX / 2, INT64_MAX / 2, 8, -1},  // 4 * U would overflow
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(frame_count_of_lengths(c.ly, c.lu, c.lv, c.luma_bytes), c.frames)
            << c.ly << " " << c.lu << " " << c.lv << " " << c.luma_bytes;
    }
}

TEST(PlaneFiles, NamesHaveNoLengthLimit) {
    const std::string prefix(1000, 'p');
    EXPECT_EQ(plane_file_name(prefix.c_str(), "u"), prefix + ".u");
}

TEST(PlaneFiles, LengthLeavesThePositionAlone) {
    TempDir dir;
    write_file(dir / "a.y", random_bytes(100, 1));
    const File f = open_plane_file((dir / "a").c_str(), "y");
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
    const File f = open_plane_file((dir / "big").c_str(), "y");
    EXPECT_EQ(file_length(f.get()), length);
}

// The failure ends the run like every other: its message, then status 1.
TEST(PlaneFilesDeathTest, MissingOrNotRegularCannotBeOpened) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d.y").c_str(), 0755), 0);
    for (const std::string& prefix : {dir / "missing", dir / "d"}) {
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                open_plane_file(prefix.c_str(), "y");
                std::exit(0);
            },
            testing::ExitedWithCode(1), "^Unable to open file " + prefix + "\\.y\\.\n$");
    }
}

}  // namespace
