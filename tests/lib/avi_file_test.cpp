// SPDX-License-Identifier: BSD-2-Clause
// The library's AVI writer against the program's own writer for a frame
// count not known ahead (as the program writes frames read from a pipe), and
// its failures: the file stays whole, the failure has its code and its words.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avi/avi_reader.h"
#include "avi/whole_frame.h"
#include "support/random_bytes.h"
#include "support/test_support.h"
#include "yuvrgb.h"

namespace {

using Frame = std::vector<uint8_t>;  // height rows of 3 * width bytes, as stored

std::vector<Frame> random_frames(int width, int height, int count) {
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k) frames.push_back(random_bytes(3 * size_t(width) * height, uint32_t(k + 11)));
    return frames;
}

// The frames through the program's writer, told no count.
void write_with_the_programs_writer(const std::string& path, int width, int height, const std::vector<Frame>& frames) {
    const FrameGeometry g = frame_geometry(width, height);
    AviWriterHandle writer = opened_avi(path, g, 30000, 1001, std::nullopt, AviSettings{});
    for (size_t k = 0; k < frames.size(); ++k) ASSERT_TRUE(avi_write_frame(*writer, g, int64_t(k), frames[k].data()));
    ASSERT_TRUE(avi_close(*writer));
}

// The same rows laid out `stride` bytes apart (negative: the last in memory first).
Frame laid_out(const Frame& frame, int width, int height, ptrdiff_t stride, const uint8_t** first_row) {
    const size_t row = 3 * size_t(width), magnitude = size_t(stride < 0 ? -stride : stride);
    Frame memory(magnitude * (height - 1) + row, 0xee);
    for (int r = 0; r < height; ++r) {
        const size_t at = stride < 0 ? magnitude * (height - 1 - r) : magnitude * r;
        std::memcpy(memory.data() + at, frame.data() + r * row, row);
    }
    *first_row = stride < 0 ? memory.data() + magnitude * (height - 1) : memory.data();
    return memory;
}

TEST(LibraryAviWriter, WritesTheFileOfTheProgramsWriterForACountNotKnownAhead) {
    const struct {
        int width, height, frames;
        int padding;  // beyond 3 * width, in the caller's rows
        bool bottom_up;
    } cases[] = {{8, 4, 3, 0, false}, {7, 5, 2, 5, false}, {33, 17, 4, 13, true}, {2, 2, 0, 0, false},
                 {1, 1, 1, 0, true}, {1920, 1080, 2, 64, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.frames << " frames");
        TempDir dir;
        const std::vector<Frame> frames = random_frames(c.width, c.height, c.frames);
        write_with_the_programs_writer(dir / "program.avi", c.width, c.height, frames);

        yuvrgb_avi_writer* writer = nullptr;
        ASSERT_EQ(yuvrgb_avi_open(&writer, (dir / "library.avi").c_str(), c.width, c.height, 30000, 1001), YUVRGB_OK);
        const ptrdiff_t stride = (c.bottom_up ? -1 : 1) * ptrdiff_t(3 * c.width + c.padding);
        for (const Frame& frame : frames) {
            const uint8_t* rows = nullptr;
            const Frame memory = laid_out(frame, c.width, c.height, stride, &rows);
            ASSERT_EQ(yuvrgb_avi_write_frame(writer, rows, stride), YUVRGB_OK);
        }
        ASSERT_EQ(yuvrgb_avi_close(writer), YUVRGB_OK);
        EXPECT_TRUE(read_file(dir / "library.avi") == read_file(dir / "program.avi"));
    }
}

// A file that may not grow (RLIMIT_FSIZE, in a child of its own): the frame
// that does not fit fails with its code and the system's words, later frames
// fail alike, and the closed file holds the whole frames before it, sound.
TEST(LibraryAviWriter, AFailedWriteLeavesTheFileWithItsWholeFrames) {
    TempDir dir;
    const std::string path = dir / "limited.avi";
    const int width = 320, height = 240;
    const std::vector<Frame> frames = random_frames(width, height, 3);
    ChildProcess child = start_forked([&](int out) {
        std::signal(SIGXFSZ, SIG_IGN);
        yuvrgb_avi_writer* writer = nullptr;
        if (yuvrgb_avi_open(&writer, path.c_str(), width, height, 25, 1) != YUVRGB_OK) return 10;
        if (yuvrgb_avi_write_frame(writer, frames[0].data(), 3 * width) != YUVRGB_OK) return 11;
        const rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(path) + 1000), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int second = yuvrgb_avi_write_frame(writer, frames[1].data(), 3 * width);
        const int third = yuvrgb_avi_write_frame(writer, frames[2].data(), 3 * width);
        const std::string words = yuvrgb_avi_failure(writer);
        const int closed = yuvrgb_avi_close(writer);
        const std::string report = std::to_string(second) + " " + std::to_string(third) + " " +
                                   std::to_string(closed) + " " + words;
        return write(out, report.data(), report.size()) == ssize_t(report.size()) ? 0 : 12;
    });
    const ProcessResult result = finish(child);
    ASSERT_EQ(result.status, 0);
    const std::string failed = std::to_string(YUVRGB_ERROR_WRITE);
    EXPECT_EQ(result.out, failed + " " + failed + " " + failed + " " + path + ": File too large");

    const AviContents avi = read_avi(path);
    EXPECT_TRUE(avi.problems.empty()) << avi.problems.front();
    EXPECT_TRUE(avi.lags.empty());
    const std::vector<FrameRef> held = frames_present(avi);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(read_bytes_at(path, held[0].data_at, held[0].size), avi_stored_rows(frames[0], width));
}

}  // namespace
