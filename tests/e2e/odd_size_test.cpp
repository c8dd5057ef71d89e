// SPDX-License-Identifier: BSD-2-Clause
// Odd frame sizes as ffmpeg stores them: chroma planes of ceil(w/2) x
// ceil(h/2) samples, the last column and row of blocks only partly covered.
// Every pixel takes the chroma sample of its own block, and ffmpeg's own
// conversion, told where the samples sit, agrees within 1. And odd sizes of
// whole blocks only, in files of exactly their frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "avi_players.h"
#include "clip.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Size {
    int w, h;
};
void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

const int clip_frames = 2;

// Two frames that ffmpeg writes as I420 at `prefix`.yuv and splits into
// planes at prefix.y, .u, .v. The test pattern is drawn in RGB first: drawn
// straight in yuv420p, an odd size is rounded down.
Clip ffmpeg_clip(const std::string& prefix, const Size& s) {
    const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
    const ProcessResult drawn =
        run_process({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                     "testsrc2=size=" + size + ":duration=0.2:rate=10,format=rgb24", "-pix_fmt", "yuv420p", "-f",
                     "rawvideo", prefix + ".yuv"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    const ProcessResult split = run_process(
        {"ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i",
         prefix + ".yuv", "-filter_complex", "extractplanes=y+u+v[y][u][v]", "-map", "[y]", "-f", "rawvideo",
         prefix + ".y", "-map", "[u]", "-f", "rawvideo", prefix + ".u", "-map", "[v]", "-f", "rawvideo", prefix + ".v"});
    EXPECT_EQ(split.status, 0) << split.err;
    return Clip{read_file(prefix + ".y"), read_file(prefix + ".u"), read_file(prefix + ".v")};
}

int rounded_up_half(int side) { return (side + 1) / 2; }

std::vector<std::string> args(const std::string& prefix, const std::string& output, const Size& s,
                              const std::vector<std::string>& switches = {}) {
    std::vector<std::string> a = {"-i", prefix, "-o", output, "-w", std::to_string(s.w), "-h", std::to_string(s.h)};
    a.insert(a.end(), switches.begin(), switches.end());
    return a;
}

class OddSizes : public testing::TestWithParam<Size> {};

TEST_P(OddSizes, PlanesFfmpegWritesConvertWithEachPixelFromItsOwnBlock) {
    REQUIRE_PLAYER(ffmpeg_missing());
    const Size s = GetParam();
    TempDir dir;
    const Clip clip = ffmpeg_clip(dir / "clip", s);
    const int cw = rounded_up_half(s.w), ch = rounded_up_half(s.h);
    ASSERT_EQ(clip.y.size(), size_t(clip_frames) * s.w * s.h);
    ASSERT_EQ(clip.u.size(), size_t(clip_frames) * cw * ch);
    ASSERT_EQ(clip.v.size(), clip.u.size());

    const Switches studio_bgr_top_down{true, true, false};
    const ProcessResult raw = run_yuvrgb(args(dir / "clip", dir / "out.rgb", s, {"-rgb16-235", "-bgr", "-noflip"}));
    EXPECT_EQ(raw.status, 0) << raw.out << raw.err;
    EXPECT_EQ(raw.out, progress_lines(clip_frames));
    EXPECT_EQ(raw.err, "");
    EXPECT_TRUE(read_file(dir / "out.rgb") == model_frames(clip, s.w, s.h, cw, ch, clip_frames, studio_bgr_top_down));

    const ProcessResult avi = run_yuvrgb(args(dir / "clip", dir / "out.avi", s));
    EXPECT_EQ(avi.status, 0) << avi.out << avi.err;
    EXPECT_EQ(avi.out, progress_lines(clip_frames));
    EXPECT_EQ(avi.err, "");
    expect_truthful_avi(dir / "out.avi", avi_stored_rows(model_frames(clip, s.w, s.h, cw, ch, clip_frames), s.w),
                        avi_stored_row_bytes(s.w) * s.h, AviEnding::finished);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddSizes, testing::Values(Size{721, 481}, Size{5, 3}, Size{1, 1}, Size{16, 8}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// Exact files of whole blocks only: n * w * h bytes of Y and n * floor(w * h / 4)
// each of U and V, where w * h is no multiple of 4. The last odd column or row
// takes the chroma of the nearest whole block; a frame one pixel wide or high
// has none and uses neutral chroma.
TEST(OddSizes, ExactFilesOfWholeBlocksConvert) {
    for (const Size s : {Size{1, 1}, Size{3, 3}, Size{5, 3}, Size{721, 481}, Size{4097, 3}}) {
        SCOPED_TRACE(testing::PrintToString(s));
        TempDir dir;
        const Clip clip = random_clip(s.w, s.h, clip_frames, 61);
        ASSERT_EQ(clip.u.size(), size_t(clip_frames) * (s.w * s.h / 4));
        write_clip(dir / "clip", clip);
        const ProcessResult r = run_yuvrgb(args(dir / "clip", dir / "out.rgb", s));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, progress_lines(clip_frames));
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(dir / "out.rgb") == model_frames(clip, s.w, s.h, s.w / 2, s.h / 2, clip_frames, {}, s.w * s.h / 4));
    }
}

// ffmpeg's conversion with nearest-neighbour chroma taken from the top left
// sample of each block (in_h_chr_pos and in_v_chr_pos 256: the position of
// the first luma sample), computed exactly, is ours within rounding.
TEST(OddSizes, FfmpegsOwnConversionAgreesWithinOne) {
    REQUIRE_PLAYER(ffmpeg_missing());
    for (const Size s : {Size{721, 481}, Size{5, 3}, Size{1, 1}, Size{16, 8}}) {
        SCOPED_TRACE(testing::PrintToString(s));
        TempDir dir;
        ffmpeg_clip(dir / "clip", s);
        const ProcessResult theirs = run_process(
            {"ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
             std::to_string(s.w) + "x" + std::to_string(s.h), "-i", dir / "clip.yuv", "-vf",
             "scale=flags=neighbor+accurate_rnd+full_chroma_int+full_chroma_inp:in_h_chr_pos=256:in_v_chr_pos=256,"
             "format=bgr24",
             "-f", "rawvideo", dir / "theirs.rgb"});
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        const ProcessResult ours = run_yuvrgb(args(dir / "clip", dir / "ours.rgb", s, {"-bgr", "-noflip"}));
        ASSERT_EQ(ours.status, 0) << ours.out << ours.err;
        const Bytes a = read_file(dir / "ours.rgb"), b = read_file(dir / "theirs.rgb");
        ASSERT_EQ(a.size(), size_t(3) * clip_frames * s.w * s.h);
        ASSERT_EQ(a.size(), b.size());
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(most, 1);
    }
}

}  // namespace
