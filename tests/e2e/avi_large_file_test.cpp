// SPDX-License-Identifier: BSD-2-Clause
// An AVI file past 4 GiB: 700 frames of 1920x1080 span five RIFF parts.
// The plane files are sparse zeros with one distinct last frame, so the
// inputs cost no disk space; the output is written in the build tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "avi/avi_reader.h"
#include "avi/avi_writer.h"
#include "avi_players.h"
#include "clip.h"

namespace {

constexpr int width = 1920, height = 1080, frames = 700;
constexpr size_t luma = size_t(width) * height, chroma = luma / 4;

// A folder in the build tree, removed with everything in it at the end.
struct BuildTreeDir {
    BuildTreeDir() {
        std::string pattern = std::string(YUVRGB_LARGE_TEST_DIR) + "/avi-large-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~BuildTreeDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A plane file of `frames` planes of `plane` bytes: zeros, then `last` as the last plane.
void write_sparse_plane(const std::string& path, size_t plane, const std::vector<uint8_t>& last) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t last_at = off_t(plane) * (frames - 1);
    EXPECT_EQ(ftruncate(fd, last_at), 0);
    EXPECT_EQ(pwrite(fd, last.data(), last.size(), last_at), ssize_t(last.size()));
    close(fd);
}

// One frame converted on its own, as a raw run stores it.
std::vector<uint8_t> single_frame(const BuildTreeDir& dir, const std::string& name, const Clip& clip) {
    write_clip(dir / name, clip);
    const ProcessResult r = run_yuvrgb({"-i", dir / name, "-o", dir / (name + ".rgb"), "-w", std::to_string(width),
                                        "-h", std::to_string(height)});
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(dir / (name + ".rgb"));
}

TEST(AviLargeFile, HoldsEveryFrameBeyondFourGibibytes) {
    BuildTreeDir dir;
    const Clip last = random_clip(width, height, 1, 31);
    write_sparse_plane(dir / "clip.y", luma, last.y);
    write_sparse_plane(dir / "clip.u", chroma, last.u);
    write_sparse_plane(dir / "clip.v", chroma, last.v);
    const Clip zeros = {std::vector<uint8_t>(luma), std::vector<uint8_t>(chroma), std::vector<uint8_t>(chroma)};
    const std::vector<uint8_t> first_frame = single_frame(dir, "first", zeros);
    const std::vector<uint8_t> last_frame = single_frame(dir, "last", last);
    ASSERT_NE(first_frame, last_frame);

    const std::string avi = dir / "clip.avi";
    // Writing 4.3 GB takes a while on a slow disk.
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", avi, "-w", std::to_string(width), "-h",
                                        std::to_string(height), "-videorate", "25", "-videoscale", "1"},
                                       -1, std::chrono::seconds(600));
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_TRUE(r.out.ends_with("Frame 700 / 700\n"));

    // Our reader: five parts, none past the limit, every frame indexed.
    const AviContents a = read_avi(avi);
    EXPECT_TRUE(a.problems.empty()) << testing::PrintToString(a.problems);
    EXPECT_GT(a.file_size, int64_t{4} << 30);
    EXPECT_EQ(a.top.size(), 5u);
    for (const RiffChunk& part : a.top) EXPECT_LE(part.size + int64_t{8}, avi_part_limit);
    EXPECT_EQ(a.strh.length, uint32_t(frames));
    EXPECT_EQ(a.dmlh_total_frames, uint32_t(frames));
    EXPECT_EQ(a.avih.total_frames, a.movi_frames.front().size());
    const std::vector<FrameRef> indexed = indexed_frames(a);
    ASSERT_EQ(indexed.size(), size_t(frames));
    EXPECT_EQ(read_bytes_at(avi, indexed.front().data_at, indexed.front().size), first_frame);
    EXPECT_EQ(read_bytes_at(avi, indexed.back().data_at, indexed.back().size), last_frame);

    REQUIRE_PLAYER(ffmpeg_missing());
    EXPECT_EQ(ffprobe_stream(avi)["nb_read_frames"], std::to_string(frames));
    EXPECT_EQ(ffmpeg_frames(avi, {"-frames:v", "1"}), rows_reversed(first_frame, width, height));
    EXPECT_EQ(ffmpeg_frames(avi, {"-vf", "select=eq(n\\," + std::to_string(frames - 1) + ")", "-frames:v", "1"}),
              rows_reversed(last_frame, width, height));
}

}  // namespace
