// SPDX-License-Identifier: BSD-2-Clause
// The library's AVI writer writes the program's own file: the frames
// converted by yuvrgb_convert_frame (B, G, R, bottom row first) and handed
// to yuvrgb_avi_write_frame give, byte for byte, the AVI file the program
// writes for the same frames read from a pipe, whose count it cannot know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/test_support.h"
#include "yuvrgb.h"

namespace {

TEST(LibraryAviWriter, WritesTheProgramsFileForFramesReadFromAPipe) {
    const struct {
        int width, height, frames;
    } cases[] = {{8, 4, 3}, {7, 5, 2}, {176, 144, 4}, {2, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.frames << " frames");
        TempDir dir;
        const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
        const size_t luma = size_t(c.width) * c.height, chroma = size_t(cw) * ch;
        const std::vector<uint8_t> clip = random_bytes((luma + 2 * chroma) * c.frames, 29);  // Y, U, V a frame
        write_file(dir / "clip.yuv", clip);
        const ProcessResult program =
            run_from_pipe(dir / "clip.yuv", {"-i", "-", "-o", dir / "program.avi", "-w", std::to_string(c.width), "-h",
                                             std::to_string(c.height), "-bgr", "-videorate", "30000", "-videoscale",
                                             "1001"});
        ASSERT_EQ(program.status, 0) << program.err;

        yuvrgb_avi_writer* writer = nullptr;
        ASSERT_EQ(yuvrgb_avi_open(&writer, (dir / "library.avi").c_str(), c.width, c.height, 30000, 1001), YUVRGB_OK);
        const ptrdiff_t row = 3 * c.width;
        std::vector<uint8_t> rgb(row * c.height);
        for (int k = 0; k < c.frames; ++k) {
            const uint8_t* y = clip.data() + k * (luma + 2 * chroma);
            const uint8_t* u = y + luma;
            const uint8_t* v = u + chroma;
            ASSERT_EQ(yuvrgb_convert_frame(y, c.width, u, cw, v, cw, c.width, c.height, YUVRGB_BGR,
                                           rgb.data() + (c.height - 1) * row, -row),
                      YUVRGB_OK);
            ASSERT_EQ(yuvrgb_avi_write_frame(writer, rgb.data(), row), YUVRGB_OK);
        }
        ASSERT_EQ(yuvrgb_avi_close(writer), YUVRGB_OK);
        EXPECT_TRUE(read_file(dir / "library.avi") == read_file(dir / "program.avi"));
    }
}

}  // namespace
