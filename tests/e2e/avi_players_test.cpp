// SPDX-License-Identifier: BSD-2-Clause
// Whole runs into AVI files, read back by our own reader and by independent
// players. The raw output of the same run is what the AVI frames must hold.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <optional>

#include "avi/avi_reader.h"
#include "avi/avi_truth.h"
#include "avi/whole_frame.h"
#include "avi_players.h"
#include "clip.h"

namespace {

struct PlayerCase {
    const char* name;
    int width, height, frames;
    std::vector<std::string> flags;
    uint32_t rate = 2997, scale = 100;
};
void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name; }

size_t round_up_4(size_t n) { return (n + 3) / 4 * 4; }

std::string reduced_rate(uint32_t rate, uint32_t scale) {
    const uint32_t d = std::gcd(rate, scale);
    return std::to_string(rate / d) + "/" + std::to_string(scale / d);
}

// Frames of rows of 3 * width bytes, each row filled out with zeros to 4 bytes.
std::vector<uint8_t> rows_filled_out(const std::vector<uint8_t>& frames, int width) {
    const size_t row = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> out;
    for (size_t at = 0; at + row <= frames.size(); at += row) {
        out.insert(out.end(), frames.begin() + static_cast<ptrdiff_t>(at), frames.begin() + static_cast<ptrdiff_t>(at + row));
        out.resize(round_up_4(out.size()), 0);
    }
    return out;
}

class AviPlayers : public testing::TestWithParam<PlayerCase> {
protected:
    // Converts one random clip twice, into an AVI file and into a raw file.
    void SetUp() override {
        const PlayerCase& c = GetParam();
        write_clip(dir / "clip", random_clip(c.width, c.height, c.frames, 11));
        for (const std::string& output : {avi, dir / "clip.rgb"}) {
            std::vector<std::string> args = {"-i", dir / "clip", "-o", output, "-w", std::to_string(c.width),
                                             "-h", std::to_string(c.height)};
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            const ProcessResult r = run_yuvrgb(args);
            ASSERT_EQ(r.status, 0) << r.out;
            ASSERT_EQ(r.out, progress_lines(c.frames));
            ASSERT_EQ(r.err, "");
        }
        raw = read_file(dir / "clip.rgb");
        ASSERT_EQ(raw.size(), 3 * size_t(c.width) * c.height * c.frames);
    }

    // What a viewer shows: the stored frames are bottom-up, so the top row is the last.
    std::vector<uint8_t> shown() const { return rows_reversed(raw, GetParam().width, GetParam().height); }

    TempDir dir;
    std::string avi = dir / "clip.avi";
    std::vector<uint8_t> raw;
};

TEST_P(AviPlayers, OurReaderFindsTheDeclaredStreamAndTheRawFrames) {
    const PlayerCase& c = GetParam();
    const AviContents a = read_avi(avi);
    EXPECT_TRUE(a.problems.empty()) << testing::PrintToString(a.problems);
    const uint32_t frame_size = static_cast<uint32_t>(round_up_4(3 * size_t(c.width)) * c.height);
    EXPECT_EQ(a.strh.type, "vids");
    EXPECT_EQ(a.strh.handler, "DIB ");
    EXPECT_EQ(a.strh.rate, c.rate);
    EXPECT_EQ(a.strh.scale, c.scale);
    EXPECT_EQ(a.strh.length, uint32_t(c.frames));
    EXPECT_EQ(a.strh.sample_size, frame_size);
    EXPECT_EQ(a.strf.width, c.width);
    EXPECT_EQ(a.strf.height, c.height);
    EXPECT_EQ(a.strf.bit_count, 24);
    EXPECT_EQ(a.strf.size_image, frame_size);
    EXPECT_EQ(a.avih.total_frames, uint32_t(c.frames));
    EXPECT_EQ(a.dmlh_total_frames, uint32_t(c.frames));
    std::vector<uint8_t> stored;
    for (const FrameRef& f : indexed_frames(a)) {
        const std::vector<uint8_t> bytes = read_bytes_at(avi, f.data_at, f.size);
        stored.insert(stored.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(stored, rows_filled_out(raw, c.width));
}

TEST_P(AviPlayers, FfprobeSeesTheStream) {
    REQUIRE_PLAYER(ffmpeg_missing());
    const PlayerCase& c = GetParam();
    std::map<std::string, std::string> s = ffprobe_stream(avi);
    EXPECT_EQ(s["error"], "");
    EXPECT_EQ(s["codec_name"], "rawvideo");
    EXPECT_EQ(s["width"], std::to_string(c.width));
    EXPECT_EQ(s["height"], std::to_string(c.height));
    EXPECT_EQ(s["pix_fmt"], "bgr24");
    EXPECT_EQ(s["r_frame_rate"], reduced_rate(c.rate, c.scale));
    // ffprobe counts nothing, rather than 0, in a stream without frames.
    EXPECT_EQ(s["nb_read_frames"], c.frames == 0 ? "N/A" : std::to_string(c.frames));
}

TEST_P(AviPlayers, FfmpegDecodesOurFrames) {
    REQUIRE_PLAYER(ffmpeg_missing());
    EXPECT_EQ(ffmpeg_frames(avi), shown());
}

TEST_P(AviPlayers, GstreamerDecodesOurFrames) {
    REQUIRE_PLAYER(gstreamer_missing());
    const PlayerCase& c = GetParam();
    const PlayerOutput out = gstreamer_frames(avi, dir / "gstreamer.bgr");
    // avidemux refuses any AVI without frames, ours as much as another muxer's:
    // then it must at least not make some up.
    if (c.frames > 0) {
        EXPECT_EQ(out.status, 0) << out.messages;
    }
    EXPECT_EQ(without_row_padding(out.bytes, c.width, round_up_4(3 * size_t(c.width))), shown());
}

const std::vector<std::string> rate_25 = {"-videorate", "25", "-videoscale", "1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, AviPlayers,
    testing::Values(PlayerCase{"WidthMultipleOf4", 16, 8, 3, {}}, PlayerCase{"Width6RowsFilledOut", 6, 4, 3, {}},
                    PlayerCase{"Width10RowsFilledOut", 10, 6, 2, {}}, PlayerCase{"OddWidth", 5, 4, 2, {}},
                    PlayerCase{"SeveralBandsRowsFilledOut", 1001, 200, 2, {}},
                    PlayerCase{"SeveralBandsNoFlip", 1001, 200, 2, {"-noflip"}},
                    PlayerCase{"Bgr", 8, 4, 2, {"-bgr"}}, PlayerCase{"NoFlip", 6, 4, 2, {"-noflip"}},
                    PlayerCase{"Rate25", 8, 4, 2, rate_25, 25, 1},
                    PlayerCase{"Ntsc", 8, 4, 2, {"-videorate", "30000", "-videoscale", "1001"}, 30000, 1001},
                    PlayerCase{"NoFrames", 8, 4, 0, {}}),
    [](const testing::TestParamInfo<PlayerCase>& info) { return std::string(info.param.name); });

// The same frames written with their count announced and with none (as a
// run from a pipe writes them): the players read the same stream from both,
// the second with the room of a 16 TiB file in its super index. 5 frames of
// 355x288, rows filled out, at 30000/1001.
TEST(AviPlayersUnknownCount, ReadTheSameFramesAsFromACountedFile) {
    REQUIRE_PLAYER(ffmpeg_missing());
    REQUIRE_PLAYER(gstreamer_missing());
    TempDir dir;
    const int width = 355, height = 288, count = 5;
    const FrameGeometry g = frame_geometry(width, height);
    const std::vector<uint8_t> written = random_bytes(size_t(g.rgb_bytes) * count, 31);
    const std::string counted = dir / "counted.avi", uncounted = dir / "uncounted.avi";
    for (const auto& [path, announced] : {std::pair{counted, std::optional<int64_t>(count)},
                                          std::pair{uncounted, std::optional<int64_t>()}}) {
        AviWriterHandle writer = opened_avi(path, g, 30000, 1001, announced);
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(avi_write_frame(*writer, g, k, written.data() + size_t(k) * g.rgb_bytes));
        }
        ASSERT_TRUE(avi_close(*writer));
    }
    ASSERT_GT(read_avi(uncounted).super_index_room, 16000u);
    std::map<std::string, std::string> from_uncounted = ffprobe_stream(uncounted);
    EXPECT_EQ(from_uncounted, ffprobe_stream(counted));
    EXPECT_EQ(from_uncounted["error"], "");
    EXPECT_EQ(from_uncounted["nb_read_frames"], std::to_string(count));
    EXPECT_EQ(from_uncounted["r_frame_rate"], "30000/1001");
    const std::vector<uint8_t> shown = rows_reversed(written, width, height);
    EXPECT_EQ(ffmpeg_frames(uncounted), shown);
    const PlayerOutput out = gstreamer_frames(uncounted, dir / "gstreamer.bgr");
    EXPECT_EQ(out.status, 0) << out.messages;
    EXPECT_EQ(without_row_padding(out.bytes, width, round_up_4(3 * size_t(width))), shown);
}

// Parts far smaller than the real 1 GiB, so that a few frames already need
// many RIFF 'AVIX' parts: the players must follow the super index through
// all, and find every frame of a file cut short where its last part could
// not get its index as well.
struct PartsCase {
    const char* name;
    // The file may not grow beyond `room` bytes more once this many frames
    // are written; -1: it always may.
    int growth_stops_after;
    int64_t room;
    int kept;  // frames the file holds in the end
    size_t parts;
    // Not known ahead: the frame count is not announced, and the super index
    // has room for a file of this many bytes.
    std::optional<int64_t> uncounted_file_bytes = std::nullopt;
};
void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class AviPlayersParts : public testing::TestWithParam<PartsCase> {
protected:
    // The writer in a child, where the size limit holds; finished as a run
    // finishes it, after a failure too.
    void SetUp() override {
        const PartsCase& c = GetParam();
        const FrameGeometry g = frame_geometry(width, height);
        const std::vector<uint8_t> written = random_bytes(size_t(g.rgb_bytes) * count, 21);
        ChildProcess child = start_forked([&](int) {
            std::signal(SIGXFSZ, SIG_IGN);
            AviSettings settings{4096};
            std::optional<int64_t> announced = count;
            if (c.uncounted_file_bytes) {
                announced = std::nullopt;
                settings.uncounted_file_bytes = *c.uncounted_file_bytes;
            }
            AviWriterHandle writer = opened_avi(avi, g, 25, 1, announced, settings);
            bool going = true;
            for (int k = 0; going && k <= count; ++k) {
                if (k == c.growth_stops_after) stop_growth(c.room);
                if (k < count) going = avi_write_frame(*writer, g, k, written.data() + size_t(k) * g.rgb_bytes);
            }
            if (going && avi_close(*writer)) return 0;
            avi_finish_after_failure(*writer);
            return 3;
        });
        const bool failed = c.growth_stops_after >= 0 || c.kept < count;
        ASSERT_EQ(finish(child).status, failed ? 3 : 0) << "the writer in the child";
        frames.assign(written.begin(), written.begin() + ptrdiff_t(g.rgb_bytes) * c.kept);
        const AviContents a =
            expect_truthful_avi(avi, frames, size_t(g.rgb_bytes), failed ? AviEnding::cut_short : AviEnding::finished);
        ASSERT_EQ(a.top.size(), c.parts) << outline(a.top);
    }
    void stop_growth(int64_t room) const {
        const rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(avi) + room), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    static constexpr int width = 8, height = 4, count = 100;  // rows of 24 bytes: stored as they come
    TempDir dir;
    std::string avi = dir / "parts.avi";
    std::vector<uint8_t> frames;  // those kept
};

TEST_P(AviPlayersParts, FfmpegFindsEveryFrame) {
    REQUIRE_PLAYER(ffmpeg_missing());
    EXPECT_EQ(ffprobe_stream(avi)["nb_read_frames"], std::to_string(GetParam().kept));
    EXPECT_EQ(ffmpeg_frames(avi), rows_reversed(frames, width, height));
}

TEST_P(AviPlayersParts, GstreamerFindsEveryFrame) {
    REQUIRE_PLAYER(gstreamer_missing());
    const PlayerOutput out = gstreamer_frames(avi, dir / "gstreamer.bgr");
    EXPECT_EQ(out.status, 0) << out.messages;
    EXPECT_EQ(out.bytes.size() / (3 * width * height), size_t(GetParam().kept)) << "frames read";
    EXPECT_EQ(out.bytes, rows_reversed(frames, width, height));
}

// 100 frames of 96 bytes in parts of 27, 36, 36 and 1 frames, where the
// count is announced.
INSTANTIATE_TEST_SUITE_P(
    Cases, AviPlayersParts,
    testing::Values(PartsCase{"Finished", -1, 0, 100, 4},
                    // The last part, of one frame, left without its index.
                    PartsCase{"NoRoomForTheLastIndex", 100, 0, 100, 4},
                    // Frame 80 cut off halfway: its part, the third, left with 17 frames and no index.
                    PartsCase{"NoRoomForAFrame", 80, 52, 80, 3},
                    // The count not known ahead: the room for 16 TiB is more
                    // than 4 KiB parts leave, so the first part holds one frame,
                    // then 36, 36 and 27.
                    PartsCase{"CountNotKnown", -1, 0, 100, 4, avi_uncounted_file_bytes},
                    // Room for a first part of 27 frames and two more of 36:
                    // frame 99 fails as on a full disk.
                    PartsCase{"CountNotKnownSuperIndexFull", -1, 0, 99, 3, 2 * 4088}),
    [](const testing::TestParamInfo<PartsCase>& info) { return std::string(info.param.name); });

}  // namespace
