// SPDX-License-Identifier: BSD-2-Clause
#include "avi/avi_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "avi/avi_reader.h"
#include "avi/avi_truth.h"
#include "avi/whole_frame.h"
#include "support/test_support.h"

namespace {

using ::testing::IsEmpty;

struct Clip {
    int32_t width = 8;
    int32_t height = 4;
    uint32_t rate = 2997;
    uint32_t scale = 100;
    std::optional<int64_t> announced = 3;  // none: a count not known ahead
    int64_t written = 3;
    int64_t part_limit = avi_part_limit;
    int64_t uncounted_file_bytes = avi_uncounted_file_bytes;
    int64_t frame_limit = avi_frame_limit;
};

AviSettings settings_of(const Clip& clip, std::optional<std::chrono::milliseconds> interval = avi_update_interval) {
    return AviSettings{clip.part_limit, interval, clip.uncounted_file_bytes, clip.frame_limit};
}

using Frame = std::vector<uint8_t>;

// Writes `clip.written` frames of distinct pseudo-random bytes; returns them as handed over.
std::vector<Frame> write_clip(const std::string& path, const Clip& clip) {
    const FrameGeometry g = frame_geometry(clip.width, clip.height);
    AviWriterHandle writer = opened_avi(path, g, clip.rate, clip.scale, clip.announced, settings_of(clip));
    std::vector<Frame> frames;
    for (int64_t k = 0; k < clip.written; ++k) {
        frames.push_back(random_bytes(static_cast<size_t>(g.rgb_bytes), static_cast<uint32_t>(k + 1)));
        EXPECT_TRUE(avi_write_frame(*writer, g, k, frames.back().data())) << k;
    }
    EXPECT_TRUE(avi_close(*writer));
    return frames;
}

std::vector<Frame> frame_bytes(const std::string& path, const std::vector<FrameRef>& refs) {
    std::vector<Frame> frames;
    for (const FrameRef& f : refs) frames.push_back(read_bytes_at(path, f.data_at, f.size));
    return frames;
}

std::vector<FrameRef> concatenated(const std::vector<std::vector<FrameRef>>& parts) {
    std::vector<FrameRef> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every index agrees with the movi lists, and the frames are the ones handed over, in order.
void expect_frames(const std::string& path, const AviContents& avi, const Clip& clip, const std::vector<Frame>& frames) {
    const std::vector<FrameRef> in_movi = concatenated(avi.movi_frames);
    EXPECT_EQ(indexed_frames(avi), in_movi);
    ASSERT_FALSE(avi.movi_frames.empty());
    EXPECT_EQ(avi.legacy_index, avi.movi_frames.front());
    std::vector<Frame> expected;
    for (const Frame& f : frames) expected.push_back(avi_stored_rows(f, clip.width));
    EXPECT_EQ(frame_bytes(path, in_movi), expected);
}

// The fields that every file declares, whatever its frames.
void expect_declared_stream(const AviContents& avi, const Clip& clip) {
    const uint32_t frame_size = static_cast<uint32_t>(avi_stored_row_bytes(clip.width) * clip.height);
    const StreamHeader& s = avi.strh;
    EXPECT_EQ(s.type, "vids");
    EXPECT_EQ(s.handler, "DIB ");
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.priority, 0);
    EXPECT_EQ(s.language, 0);
    EXPECT_EQ(s.initial_frames, 0u);
    EXPECT_EQ(s.scale, clip.scale);
    EXPECT_EQ(s.rate, clip.rate);
    EXPECT_EQ(s.start, 0u);
    EXPECT_EQ(s.suggested_buffer_size, frame_size);
    EXPECT_EQ(s.quality, 0xFFFFFFFFu);
    EXPECT_EQ(s.sample_size, frame_size);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.right, clip.width);
    EXPECT_EQ(s.bottom, clip.height);

    const BitmapInfo& b = avi.strf;
    EXPECT_EQ(b.size, 40u);
    EXPECT_EQ(b.width, clip.width);
    EXPECT_EQ(b.height, clip.height);
    EXPECT_EQ(b.planes, 1);
    EXPECT_EQ(b.bit_count, 24);
    EXPECT_EQ(b.compression, 0u);
    EXPECT_EQ(b.size_image, frame_size);
    EXPECT_EQ(b.x_pels_per_meter, 0);
    EXPECT_EQ(b.y_pels_per_meter, 0);
    EXPECT_EQ(b.clr_used, 0u);
    EXPECT_EQ(b.clr_important, 0u);

    const MainHeader& m = avi.avih;
    EXPECT_EQ(m.flags, 0x110u);  // AVIF_HASINDEX | AVIF_ISINTERLEAVED
    EXPECT_EQ(m.initial_frames, 0u);
    EXPECT_EQ(m.streams, 1u);
    EXPECT_EQ(m.suggested_buffer_size, frame_size);
    EXPECT_EQ(m.width, static_cast<uint32_t>(clip.width));
    EXPECT_EQ(m.height, static_cast<uint32_t>(clip.height));
}

struct GeometryCase {
    const char* name;
    int32_t width, height;
    int64_t stored_frame_bytes;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class AviGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Widths that are a multiple of 4 store rows as they come; the others fill
// each row out with zeros, and the declared sizes follow.
TEST_P(AviGeometry, DeclaresTheStreamAndStoresEveryFrameWithItsRowsFilledOut) {
    const GeometryCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "clip.avi";
    Clip clip;
    clip.width = c.width;
    clip.height = c.height;
    const std::vector<Frame> frames = write_clip(path, clip);

    const AviContents avi = read_avi(path);
    EXPECT_THAT(avi.problems, IsEmpty());
    EXPECT_EQ(avi.strh.sample_size, c.stored_frame_bytes);
    expect_declared_stream(avi, clip);
    expect_frames(path, avi, clip, frames);
    EXPECT_EQ(avi.avih.total_frames, 3u);
    EXPECT_EQ(avi.strh.length, 3u);
    EXPECT_EQ(avi.dmlh_total_frames, 3u);
    for (const FrameRef& f : avi.legacy_index) EXPECT_TRUE(f.key_frame);
    for (const FrameRef& f : indexed_frames(avi)) EXPECT_TRUE(f.key_frame);
}

INSTANTIATE_TEST_SUITE_P(Widths, AviGeometry,
                         ::testing::Values(GeometryCase{"w8", 8, 4, 96}, GeometryCase{"w6", 6, 4, 80},
                                           GeometryCase{"w10", 10, 6, 192}, GeometryCase{"w5", 5, 3, 48},
                                           GeometryCase{"w4h1", 4, 1, 12}, GeometryCase{"w2h2", 2, 2, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviLayout, OnePartHoldsHeaderFramesAndBothIndexes) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    write_clip(path, Clip{});
    const AviContents avi = read_avi(path);
    EXPECT_THAT(avi.problems, IsEmpty());
    EXPECT_EQ(outline(avi.top),
              "RIFF:AVI  [LIST:hdrl [avih LIST:strl [strh strf indx] LIST:odml [dmlh]] LIST:movi [00db*3 ix00] idx1]");
    EXPECT_EQ(avi.top[0].size + int64_t{8}, avi.file_size);
    ASSERT_EQ(avi.super_index.size(), 1u);
    EXPECT_EQ(avi.super_index[0].duration, 3u);
    EXPECT_GE(avi.super_index_room, 1u);
}

struct RateCase {
    uint32_t rate, scale, micro_sec_per_frame;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << "/" << c.scale; }

class AviRate : public ::testing::TestWithParam<RateCase> {};

// Rate and scale are stored as given; the main header's frame period is
// rounded to whole microseconds and held at the largest 32-bit value.
TEST_P(AviRate, StoresRateAndScaleAsGiven) {
    const RateCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "clip.avi";
    Clip clip;
    clip.rate = c.rate;
    clip.scale = c.scale;
    write_clip(path, clip);
    const AviContents avi = read_avi(path);
    EXPECT_THAT(avi.problems, IsEmpty());
    EXPECT_EQ(avi.strh.rate, c.rate);
    EXPECT_EQ(avi.strh.scale, c.scale);
    EXPECT_EQ(avi.avih.micro_sec_per_frame, c.micro_sec_per_frame);
}

INSTANTIATE_TEST_SUITE_P(Rates, AviRate,
                         ::testing::Values(RateCase{2997, 100, 33367}, RateCase{25, 1, 40000},
                                           RateCase{30000, 1001, 33367}, RateCase{1, 4294967295u, 4294967295u},
                                           RateCase{4294967295u, 1, 0}, RateCase{4294967295u, 4294967295u, 1000000},
                                           RateCase{3, 1, 333333}, RateCase{3, 2, 666667}));

// Fewer frames than announced (the inputs shrank during the run): the
// headers count what was written.
TEST(AviCounts, HeadersCountTheFramesWrittenNotTheFramesAnnounced) {
    for (const int64_t written : {0, 2}) {
        SCOPED_TRACE(written);
        TempDir dir;
        const std::string path = dir / "clip.avi";
        Clip clip;
        clip.announced = 5;
        clip.written = written;
        const std::vector<Frame> frames = write_clip(path, clip);
        const AviContents avi = read_avi(path);
        EXPECT_THAT(avi.problems, IsEmpty());
        EXPECT_EQ(avi.avih.total_frames, written);
        EXPECT_EQ(avi.strh.length, written);
        EXPECT_EQ(avi.dmlh_total_frames, written);
        ASSERT_EQ(avi.super_index.size(), 1u);
        EXPECT_EQ(avi.super_index[0].duration, written);
        expect_frames(path, avi, clip, frames);
    }
}

TEST(AviCounts, ZeroFramesGiveAFileThatDeclaresAndHoldsNone) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    Clip clip;
    clip.announced = 0;
    clip.written = 0;
    write_clip(path, clip);
    const AviContents avi = read_avi(path);
    EXPECT_THAT(avi.problems, IsEmpty());
    EXPECT_EQ(outline(avi.top),
              "RIFF:AVI  [LIST:hdrl [avih LIST:strl [strh strf indx] LIST:odml [dmlh]] LIST:movi [ix00] idx1]");
    EXPECT_EQ(avi.avih.total_frames, 0u);
    EXPECT_EQ(avi.strh.length, 0u);
    EXPECT_EQ(avi.dmlh_total_frames, 0u);
    EXPECT_THAT(avi.legacy_index, IsEmpty());
    EXPECT_THAT(indexed_frames(avi), IsEmpty());
    expect_declared_stream(avi, clip);
}

// A part's bytes: the first holds 564 bytes of headers, list heads and index
// heads, 16 more for each super index entry, and 128 for each frame of 96
// bytes (its chunk, its ix00 entry and its idx1 entry); a later part holds
// 56 bytes of heads and 112 for each such frame.
TEST(AviPartPlan, PartsHoldTheFramesThatFitWithTheirIndexes) {
    struct Case {
        const char* what;
        int64_t frame_bytes, frames, part_limit;
        std::optional<AviPartPlan> plan;
    };
    const Case cases[] = {
        // (4096 - 564 - 4 * 16) / 128 = 27 and (4096 - 56) / 112 = 36; 100 frames take 1 + 3 entries.
        {"frames fill later parts", 96, 100, 4096, AviPartPlan{27, 36, 4}},
        {"exactly one later part", 96, 36, 4096, AviPartPlan{27, 36, 2}},
        {"one frame more takes one more", 96, 37, 4096, AviPartPlan{27, 36, 3}},
        // (964 - 580) / 128 = 3 exactly, but the second entry leaves (964 - 596) / 128 = 2.
        {"no frames, one entry", 96, 0, 964, AviPartPlan{3, 8, 1}},
        {"the entries take the first part's room", 96, 1, 964, AviPartPlan{2, 8, 2}},
        // (4096 - 612) / 2032 = 1 and (4096 - 56) / 2016 = 2.
        {"large frames", 2000, 3, 4096, AviPartPlan{1, 2, 3}},
        {"a frame one byte too large for a later part", 4025, 1, 4096, std::nullopt},
        {"a later part but no first part", 4024, 0, 4096, std::nullopt},
        {"headers leave no room", 96, 1, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plan_avi_parts(c.frame_bytes, c.frames, AviSettings{c.part_limit}), c.plan);
    }
}

// Bytes a frame adds to a part: its chunk, its ix00 entry and, in the first part, its idx1 entry.
int64_t frame_cost(const Clip& clip, bool first_part) {
    return 8 + avi_stored_row_bytes(clip.width) * clip.height + 8 + (first_part ? 16 : 0);
}

// With a small part limit a few frames span many parts: each part stays
// within the limit, takes frames until the next would not fit, and the super
// index lists every part's index.
TEST(AviParts, FramesFillPartsUpToTheLimitAndTheSuperIndexListsEachPart) {
    struct Case {
        int32_t width, height;
        int64_t frames, part_limit;
    };
    for (const Case c : {Case{8, 4, 100, 4096}, Case{6, 2, 333, 2000}, Case{10, 6, 7, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " limit " << c.part_limit);
        TempDir dir;
        const std::string path = dir / "clip.avi";
        Clip clip;
        clip.width = c.width;
        clip.height = c.height;
        clip.announced = clip.written = c.frames;
        clip.part_limit = c.part_limit;
        const std::vector<Frame> frames = write_clip(path, clip);

        const AviContents avi = read_avi(path);
        EXPECT_THAT(avi.problems, IsEmpty());
        ASSERT_GT(avi.top.size(), 2u);
        int64_t end_of_parts = 0;
        for (size_t i = 0; i < avi.top.size(); ++i) {
            const RiffChunk& part = avi.top[i];
            const int64_t part_bytes = part.size + int64_t{8};
            EXPECT_EQ(part.at, end_of_parts);
            end_of_parts += part_bytes;
            EXPECT_LE(part_bytes, c.part_limit) << "part " << i;
            if (i + 1 < avi.top.size()) {
                EXPECT_GT(part_bytes + frame_cost(clip, i == 0), c.part_limit) << "part " << i;
            }
            if (i > 0) {
                const size_t n = avi.movi_frames[i].size();
                const std::string frames_outline = n == 1 ? "00db" : "00db*" + std::to_string(n);
                EXPECT_EQ(outline({part}), "RIFF:AVIX [LIST:movi [" + frames_outline + " ix00]]");
            }
        }
        EXPECT_EQ(end_of_parts, avi.file_size);
        ASSERT_EQ(avi.super_index.size(), avi.top.size());
        EXPECT_LE(avi.super_index.size(), avi.super_index_room);
        for (size_t i = 0; i < avi.super_index.size(); ++i) {
            const RiffChunk& part = avi.top[i];
            EXPECT_GT(static_cast<int64_t>(avi.super_index[i].offset), part.at);
            EXPECT_LT(static_cast<int64_t>(avi.super_index[i].offset), part.at + 8 + part.size);
            EXPECT_EQ(avi.part_indexes[i], avi.movi_frames[i]);
        }
        expect_frames(path, avi, clip, frames);
        // AVI 1.0 readers see the first part; the OpenDML counts cover all.
        EXPECT_EQ(avi.avih.total_frames, avi.movi_frames.front().size());
        EXPECT_EQ(avi.strh.length, c.frames);
        EXPECT_EQ(avi.dmlh_total_frames, c.frames);
    }
}

// The file as it stands after every step of a run, the writer still open:
// it never claims a frame it lacks, its count of frames never goes back,
// and it counts each frame soon after it has ended: at once where frames of
// 64 KiB or more end, within 16 frames for smaller ones, only as parts are
// finished where updates are off. The headers written at the open count no
// frame, with every size true.
TEST(AviUpdates, TheFileOnDiskCountsTheFramesThatHaveEndedAndNoMore) {
    struct Case {
        const char* what;
        int32_t width, height;
        int64_t frames, part_limit;
        std::optional<std::chrono::milliseconds> interval;
        int64_t most_behind;  // frames ended but not counted; -1: only finished parts are counted
        bool counted = true;  // the frame count announced at the open, else not known ahead
    };
    const std::chrono::milliseconds always{0};
    const Case cases[] = {
        {"frames of 65712 bytes, 3 to a part", 148, 148, 11, 200000, always, 0},
        {"frames of 96 bytes, 27 and 36 to a part", 8, 4, 70, 4096, always, 15},
        {"updates off", 148, 148, 11, 200000, std::nullopt, -1},
        {"count not known, frames of 65712 bytes, 1 and 3 to a part", 148, 148, 11, 200000, always, 0, false},
        {"count not known, frames of 96 bytes, 1 and 36 to a part", 8, 4, 70, 4096, always, 15, false},
        {"count not known, updates off", 148, 148, 11, 200000, std::nullopt, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "clip.avi";
        const FrameGeometry g = frame_geometry(c.width, c.height);
        std::vector<Frame> frames;  // as stored
        std::vector<uint8_t> stored;
        for (int64_t k = 0; k < c.frames; ++k) {
            frames.push_back(avi_stored_rows(random_bytes(size_t(g.rgb_bytes), uint32_t(k + 7)), c.width));
            stored.insert(stored.end(), frames.back().begin(), frames.back().end());
        }
        const size_t frame_bytes = frames[0].size();
        uint32_t counted = 0;
        // Checks the file as it stands; `ended` frames have ended.
        const auto check = [&](int64_t ended, const char* step) {
            SCOPED_TRACE(testing::Message() << step << " with " << ended << " frames ended");
            const AviContents avi = expect_truthful_avi(path, stored, frame_bytes, AviEnding::killed);
            EXPECT_GE(avi.strh.length, counted) << "the count went back";
            counted = avi.strh.length;
            uint32_t in_finished_parts = 0;
            for (const SuperIndexEntry& e : avi.super_index) in_finished_parts += e.duration;
            if (c.most_behind >= 0) {
                EXPECT_LE(ended - int64_t{counted}, c.most_behind);
            } else {
                EXPECT_EQ(counted, in_finished_parts);
            }
        };
        const std::optional<int64_t> announced = c.counted ? std::optional(c.frames) : std::nullopt;
        const AviWriterHandle writer =
            avi_open(OutputTarget{path.c_str()}, g, 25, 1, announced, AviSettings{c.part_limit, c.interval});
        ASSERT_FALSE(has_failed(avi_failure(*writer))) << avi_failure(*writer).reason;
        const AviContents opened = read_avi(path);
        EXPECT_EQ(outline(opened.top),
                  "RIFF:AVI  [LIST:hdrl [avih LIST:strl [strh strf indx] LIST:odml [dmlh]] LIST:movi []]");
        EXPECT_THAT(opened.problems, IsEmpty());
        EXPECT_THAT(opened.lags, IsEmpty());
        EXPECT_EQ(opened.strh.length, 0u);
        for (int64_t k = 0; k < c.frames; ++k) {
            const size_t half = frame_bytes / 2;
            ASSERT_TRUE(avi_begin_frame(*writer, k));
            check(k, "frame begun");
            ASSERT_TRUE(avi_write_rows(*writer, frames[k].data(), half));
            check(k, "half a frame written");
            ASSERT_TRUE(avi_write_rows(*writer, frames[k].data() + half, frame_bytes - half));
            ASSERT_TRUE(avi_end_frame(*writer));
            check(k + 1, "frame ended");
        }
        ASSERT_TRUE(avi_close(*writer));
        expect_truthful_avi(path, stored, frame_bytes, AviEnding::finished);
    }
}

// The same frames written with their count announced and with none: the
// files hold the same frames, count them alike and declare the same rate,
// with every index whole; where the room the super index reserves is the
// same, they are the same file byte for byte.
TEST(AviUnknownCount, HoldsAndCountsTheFramesAsACountedFileDoes) {
    struct Case {
        const char* what;
        int32_t width, height;
        int64_t frames, part_limit, uncounted_file_bytes;
        bool same_room;
    };
    const Case cases[] = {
        {"one part", 8, 4, 3, avi_part_limit, avi_uncounted_file_bytes, false},
        {"no frames", 8, 4, 0, avi_part_limit, avi_uncounted_file_bytes, false},
        {"parts of 4088 bytes, room for a first part of one frame", 8, 4, 100, 4096, avi_uncounted_file_bytes, false},
        // Three later parts of 4088 bytes take 12264: four entries, as 100 frames need.
        {"room for 12264 bytes", 8, 4, 100, 4096, 12264, true},
        {"rows filled out", 5, 3, 40, 1024, avi_uncounted_file_bytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Clip clip;
        clip.width = c.width;
        clip.height = c.height;
        clip.rate = 30000;
        clip.scale = 1001;
        clip.written = c.frames;
        clip.part_limit = c.part_limit;
        clip.uncounted_file_bytes = c.uncounted_file_bytes;
        clip.announced = c.frames;
        const std::vector<Frame> frames = write_clip(dir / "counted.avi", clip);
        clip.announced = std::nullopt;
        EXPECT_EQ(write_clip(dir / "uncounted.avi", clip), frames);
        const AviContents counted = read_avi(dir / "counted.avi");
        const AviContents uncounted = read_avi(dir / "uncounted.avi");
        EXPECT_THAT(uncounted.problems, IsEmpty());
        EXPECT_THAT(uncounted.lags, IsEmpty());
        expect_frames(dir / "uncounted.avi", uncounted, clip, frames);
        EXPECT_EQ(frame_bytes(dir / "uncounted.avi", frames_present(uncounted)),
                  frame_bytes(dir / "counted.avi", frames_present(counted)));
        EXPECT_EQ(uncounted.strh.length, c.frames);
        EXPECT_EQ(uncounted.dmlh_total_frames, c.frames);
        EXPECT_EQ(uncounted.avih.total_frames, uncounted.movi_frames.front().size());
        EXPECT_EQ(uncounted.super_index.size(), uncounted.top.size());
        EXPECT_EQ(uncounted.strh.rate, 30000u);
        EXPECT_EQ(uncounted.strh.scale, 1001u);
        EXPECT_EQ(uncounted.avih.micro_sec_per_frame, counted.avih.micro_sec_per_frame);
        expect_declared_stream(uncounted, clip);
        EXPECT_EQ(read_file(dir / "uncounted.avi") == read_file(dir / "counted.avi"), c.same_room);
        if (!c.same_room) {
            EXPECT_GT(uncounted.super_index_room, counted.super_index_room);
        }
    }
}

// The room of the super index for a count not known ahead: a file of at
// least 16 TiB, or of as many frames as the headers count where that needs
// fewer parts, but never so many entries that the first part has no room
// left for a frame.
TEST(AviUnknownCount, TheSuperIndexHasRoomForSixteenTebibytes) {
    struct Case {
        const char* what;
        int64_t frame_bytes, part_limit, uncounted_file_bytes, frame_limit;
        std::optional<AviPartPlan> plan;
    };
    const Case cases[] = {
        // 172 frames of 6220816 bytes and 56 of heads: parts of 1069980408
        // bytes, of which 16441.6 make 16 TiB: the first part and 16442 more.
        {"1080p", 6220800, avi_part_limit, avi_uncounted_file_bytes, avi_frame_limit, AviPartPlan{172, 172, 16443}},
        // (1 GiB - 56) / 32 = 33554430 frames to a later part; 4294967295
        // frames take 129 of them, and (1 GiB - 564 - 130 * 16) / 48 fit in the first.
        {"2x2: the frames run out first", 16, avi_part_limit, avi_uncounted_file_bytes, avi_frame_limit,
         AviPartPlan{22369566, 33554430, 130}},
        // (4096 - 564 - 128) / 16 = 212 entries leave room for one frame.
        {"parts of 4 KiB", 96, 4096, avi_uncounted_file_bytes, avi_frame_limit, AviPartPlan{1, 36, 212}},
        {"a file of 12264 bytes", 96, 4096, 12264, avi_frame_limit, AviPartPlan{27, 36, 4}},
        {"one byte more", 96, 4096, 12265, avi_frame_limit, AviPartPlan{26, 36, 5}},
        {"40 frames", 96, 4096, avi_uncounted_file_bytes, 40, AviPartPlan{27, 36, 3}},
        // The largest frame of a clip of no frames: room for one part only.
        {"the largest frame", 1073741212, avi_part_limit, avi_uncounted_file_bytes, avi_frame_limit,
         AviPartPlan{1, 1, 1}},
        {"a frame too large", 1073741216, avi_part_limit, avi_uncounted_file_bytes, avi_frame_limit, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AviSettings settings{c.part_limit, avi_update_interval, c.uncounted_file_bytes, c.frame_limit};
        const std::optional<AviPartPlan> plan = plan_avi_parts(c.frame_bytes, std::nullopt, settings);
        EXPECT_EQ(plan, c.plan);
    }
    // For frames of users' sizes the room is the least that holds 16 TiB in
    // its later parts (56 bytes of heads, 16 more a frame). (4294967295
    // frames of 16x16 take only 3.4 TB.)
    for (const int64_t frame_bytes : {int64_t{176} * 144 * 3, int64_t{352} * 288 * 3, int64_t{6220800},
                                      int64_t{3840} * 2160 * 3, int64_t{25216} * 14184 * 3}) {
        SCOPED_TRACE(frame_bytes);
        const std::optional<AviPartPlan> plan = plan_avi_parts(frame_bytes, std::nullopt, AviSettings{});
        ASSERT_TRUE(plan.has_value());
        const int64_t later_parts = plan->super_index_entries - 1;
        const int64_t part_bytes = 56 + plan->later_part_frames * (frame_bytes + 16);
        EXPECT_GE(later_parts * part_bytes, avi_uncounted_file_bytes);
        EXPECT_LT((later_parts - 1) * part_bytes, avi_uncounted_file_bytes);
    }
}

// Where the room of the super index or the frames the headers count run
// out, the frame that no longer fits fails as a write to a full disk does;
// the file as it stands then claims nothing it lacks, and finished it holds
// every frame before, with every index.
TEST(AviUnknownCount, TheFrameThatNoLongerFitsFailsAsAFullDiskDoes) {
    struct Case {
        const char* what;
        std::optional<int64_t> announced;
        int64_t uncounted_file_bytes, frame_limit;
        int64_t kept;
        size_t parts;
        const char* reason;
    };
    const Case cases[] = {
        // Parts of 27, 36 and 36 frames of 96 bytes.
        {"the super index full", std::nullopt, 2 * 4088, avi_frame_limit, 99, 3,
         "the AVI file is full: its super index has room for 3 parts"},
        {"the frames counted", std::nullopt, avi_uncounted_file_bytes, 40, 40, 2,
         "the AVI file is full: its headers count at most 40 frames"},
        {"the frames counted, a count announced", 40, avi_uncounted_file_bytes, 40, 40, 2,
         "the AVI file is full: its headers count at most 40 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "clip.avi";
        Clip clip;
        clip.announced = c.announced;
        clip.part_limit = 4096;
        clip.uncounted_file_bytes = c.uncounted_file_bytes;
        clip.frame_limit = c.frame_limit;
        const FrameGeometry g = frame_geometry(clip.width, clip.height);
        std::vector<uint8_t> stored;
        AviWriterHandle writer = opened_avi(path, g, 25, 1, c.announced, settings_of(clip));
        int64_t written = 0;
        for (bool going = true; going && written < 200; written += going) {
            const Frame frame = random_bytes(static_cast<size_t>(g.rgb_bytes), static_cast<uint32_t>(written + 1));
            going = avi_write_frame(*writer, g, written, frame.data());
            if (going) {
                const Frame s = avi_stored_rows(frame, clip.width);
                stored.insert(stored.end(), s.begin(), s.end());
            }
        }
        EXPECT_EQ(written, c.kept);
        EXPECT_EQ(avi_failure(*writer).message, "Error. AVIStreamWrite failed.\n");
        EXPECT_EQ(avi_failure(*writer).reason, path + ": " + c.reason);
        const size_t frame_bytes = stored.size() / static_cast<size_t>(c.kept);
        expect_truthful_avi(path, stored, frame_bytes, AviEnding::killed);
        avi_finish_after_failure(*writer);
        const AviContents avi = expect_truthful_avi(path, stored, frame_bytes, AviEnding::finished);
        EXPECT_EQ(avi.top.size(), c.parts);
        EXPECT_EQ(avi.strh.length, c.kept);
        EXPECT_EQ(avi.avih.flags & 0x10, 0x10u) << "AVIF_HASINDEX";
        EXPECT_EQ(avi_failure(*writer).message, "Error. AVIStreamWrite failed.\n") << "the first failure stays";
    }
}

// More frames announced than the headers count: refused before the file is created.
TEST(AviFailure, ACountAboveTheFrameLimitIsRefusedBeforeTheFileIsCreated) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    AviSettings settings;
    settings.frame_limit = 40;
    const AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, frame_geometry(8, 4), 25, 1, 41, settings);
    EXPECT_EQ(avi_failure(*writer).message, "Error. AVI stream creation failed.\n");
    EXPECT_EQ(avi_failure(*writer).reason, path + ": 41 frames are more than an AVI stream can count (40)");
    EXPECT_FALSE(file_exists(path));
}

// Ends a death test's child: with the writer's failure on standard error and
// status 1, or with status 0 when nothing failed.
[[noreturn]] void end_with(const AviWriter& writer) {
    if (!has_failed(avi_failure(writer))) std::exit(0);
    std::fputs(avi_failure(writer).message.c_str(), stderr);
    std::exit(1);
}

// How many of this process's descriptors are open on `path`.
int descriptors_open_on(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// A run that fails part way leaves the writer to its scope: the file must
// not stay open (the fuzz harness, which runs one conversion after another
// in one process, ran out of descriptors this way).
TEST(AviOwnership, AWriterLeftUnfinishedClosesItsFile) {
    if (!file_exists("/proc/self/fd")) GTEST_SKIP() << "no /proc here to list open descriptors";
    TempDir dir;
    const std::string path = std::filesystem::canonical(dir.path).string() + "/clip.avi";
    const FrameGeometry g = frame_geometry(4, 2);
    {
        AviWriterHandle writer = opened_avi(path, g, 25, 1, 3);
        const std::vector<uint8_t> frame(static_cast<size_t>(g.rgb_bytes), 7);
        ASSERT_TRUE(avi_write_frame(*writer, g, 0, frame.data()));
        ASSERT_EQ(descriptors_open_on(path), 1);
        const AviWriterHandle moved = std::move(writer);
        EXPECT_EQ(descriptors_open_on(path), 1) << "a moved writer keeps its file open";
    }
    EXPECT_EQ(descriptors_open_on(path), 0);
}

TEST(AviFailure, AStreamThatCannotHoldItsFramesIsRefusedBeforeTheFileIsCreated) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    struct Case {
        int32_t width, height;
        int64_t frames, part_limit;
    };
    // A frame above the part limit; a first part whose header leaves no room
    // for a frame; more frames than a 32-bit count can declare.
    for (const Case c : {Case{20000, 20000, 1, avi_part_limit}, Case{20000, 20000, 0, avi_part_limit},
                         Case{8, 4, 1, 300}, Case{2, 2, int64_t{UINT32_MAX} + 1, avi_part_limit}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " frames " << c.frames);
        const FrameGeometry g = frame_geometry(c.width, c.height);
        const AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, g, 25, 1, c.frames, AviSettings{c.part_limit});
        EXPECT_EQ(avi_failure(*writer).message, "Error. AVI stream creation failed.\n");
        EXPECT_FALSE(file_exists(path));
    }
}

// The largest frame that the README and the manual page give: 1 GiB less 612
// bytes of headers and index entries, less 16 bytes of super index for each
// frame, as every frame of more than half a GiB takes a part of its own.
// Stored sizes go in steps of 4 bytes, so each pair is the last size that
// opens and the first that does not.
TEST(AviFailure, TheLargestFrameFillsTheFirstPart) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    struct Case {
        int32_t width, height;
        int64_t frames, stored_bytes;
        bool opens;
    };
    for (const Case c : {Case{357913737, 1, 0, 1073741212, true}, Case{357913738, 1, 0, 1073741216, false},
                         Case{357913732, 1, 1, 1073741196, true}, Case{178956866, 2, 1, 1073741200, false},
                         Case{178956862, 2, 2, 1073741176, true}, Case{178956864, 2, 2, 1073741184, false},
                         Case{25216, 14184, 46873, 1072991232, true}, Case{25216, 14184, 46874, 1072991232, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " frames " << c.frames);
        ASSERT_EQ(avi_stored_row_bytes(c.width) * c.height, c.stored_bytes);
        const std::optional<AviPartPlan> plan = plan_avi_parts(c.stored_bytes, c.frames, AviSettings{});
        EXPECT_EQ(plan.has_value(), c.opens);
        if (plan) {
            EXPECT_EQ(plan->first_part_frames, 1);
        }
        const FrameGeometry g = frame_geometry(c.width, c.height);
        const AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, g, 25, 1, c.frames, AviSettings{});
        const Failure& failure = avi_failure(*writer);
        if (c.opens) {
            EXPECT_FALSE(has_failed(failure)) << failure.message << failure.reason;
        } else {
            EXPECT_EQ(failure.message, "Error. AVI stream creation failed.\n");
            EXPECT_FALSE(file_exists(path));
        }
        std::remove(path.c_str());
    }
}

TEST(AviFailure, AnOutputThatCannotBeCreatedIsReported) {
    TempDir dir;
    const std::string path = dir / "missing/clip.avi";
    const AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, frame_geometry(8, 4), 25, 1, 1, AviSettings{});
    EXPECT_EQ(avi_failure(*writer).message, "Error when opening the output file.\n");
}

// From here on the file may not grow: writes beyond its present end fail
// (with EFBIG instead of the signal that would end the process). The
// writer's file is unbuffered, so its length is all it has written.
void stop_growth_of(const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(path)), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(AviFailureDeathTest, AFrameThatCannotBeWrittenIsReported) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    const FrameGeometry g = frame_geometry(1920, 1080);
    const Frame frame(static_cast<size_t>(g.rgb_bytes), 7);
    EXPECT_EXIT(
        {
            AviWriterHandle writer = opened_avi(path, g, 25, 1, 2);
            avi_write_frame(*writer, g, 0, frame.data());
            stop_growth_of(path);
            avi_write_frame(*writer, g, 1, frame.data());
            end_with(*writer);
        },
        ::testing::ExitedWithCode(1), "^Error\\. AVIStreamWrite failed\\.\n$");
}

// The indexes and the final counts are written when the file is closed.
TEST(AviFailureDeathTest, AFileThatCannotBeFinishedIsReported) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    const FrameGeometry g = frame_geometry(8, 4);
    const Frame frame(static_cast<size_t>(g.rgb_bytes), 7);
    for (const int64_t frames : {0, 2}) {
        SCOPED_TRACE(frames);
        EXPECT_EXIT(
            {
                AviWriterHandle writer = opened_avi(path, g, 25, 1, frames);
                for (int64_t k = 0; k < frames; ++k) avi_write_frame(*writer, g, k, frame.data());
                stop_growth_of(path);
                avi_close(*writer);
                end_with(*writer);
            },
            ::testing::ExitedWithCode(1), "^Error\\. AVI file could not be finished\\.\n$");
    }
}

// How a write under a size limit ended: 0 when all fit, else the failure it met.
enum LimitedEnding : uint8_t { all_written = 0, open_failed = 10, write_failed, finish_failed, other_failure };

// A file that may not grow beyond `limit` bytes: the frames are written
// until one fails (at a frame, at a part switch or at the close), then the
// file is finished for the whole frames it holds, as a run does. The
// headers are brought up to date as often as they can be. Before it is
// finished, the failed file is copied to path.killed: that is the file a
// process killed at the moment of the failed write would have left.
LimitedEnding write_limited(const std::string& path, const Clip& clip, const std::vector<Frame>& frames,
                            int64_t limit) {
    const rlimit size_limit{static_cast<rlim_t>(limit), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    const FrameGeometry g = frame_geometry(clip.width, clip.height);
    const AviWriterHandle writer = avi_open(OutputTarget{path.c_str()}, g, clip.rate, clip.scale, clip.announced,
                                            settings_of(clip, std::chrono::milliseconds{0}));
    if (has_failed(avi_failure(*writer))) return open_failed;
    bool written = true;
    for (size_t k = 0; written && k < frames.size(); ++k) {
        written = avi_write_frame(*writer, g, int64_t(k), frames[k].data());
    }
    if (written && avi_close(*writer)) return all_written;
    std::filesystem::copy_file(path, path + ".killed");
    avi_finish_after_failure(*writer);
    const std::string message = avi_failure(*writer).message;
    return message == "Error. AVIStreamWrite failed.\n"            ? write_failed
           : message == "Error. AVI file could not be finished.\n" ? finish_failed
                                                                    : other_failure;
}

// write_limited for each limit from `first` to `last`, into path.<limit>, in
// one child process (the limit holds for every file a process writes, and
// one child is much cheaper than one for each); the endings, in order.
std::vector<LimitedEnding> write_each_limited(const std::string& path, const Clip& clip,
                                              const std::vector<Frame>& frames, int64_t first, int64_t last) {
    ChildProcess child = start_forked([&](int out) {
        std::signal(SIGXFSZ, SIG_IGN);
        for (int64_t limit = first; limit <= last; ++limit) {
            const LimitedEnding ending = write_limited(path + "." + std::to_string(limit), clip, frames, limit);
            if (write(out, &ending, 1) != 1) return 1;
        }
        return 0;
    });
    const ProcessResult r = finish(child);
    EXPECT_EQ(r.status, 0) << "the writing child failed";
    std::vector<LimitedEnding> endings;
    for (const char ending : r.out) endings.push_back(static_cast<LimitedEnding>(static_cast<uint8_t>(ending)));
    return endings;
}

// A file that may not grow beyond L bytes, for every L from the end of the
// header to the full size: wherever the write fails, the file keeps exactly
// the frames that fit whole, in order. Where their indexes fit too, it is
// byte for byte the file of a run that wrote those frames only; where they
// do not, it ends with its last whole frame, its last part unindexed, and
// its header counts the frames and shows no index (readers then walk the
// file and find every frame). And the file as the failed write left it,
// before it was finished (a process killed at that moment, in a frame, at a
// part switch or in the finish), claims nothing it lacks. `clip` spans
// three parts.
void expect_every_size_limit_to_leave_the_truth(const Clip& clip) {
    TempDir dir;
    const std::string full = dir / "full.avi";
    const std::vector<Frame> frames = write_clip(full, clip);
    const AviContents full_avi = read_avi(full);
    ASSERT_THAT(full_avi.problems, IsEmpty());
    ASSERT_EQ(full_avi.top.size(), 3u);

    // The files of runs that wrote only the first k frames (of the same
    // announced count or none, so of the same plan), and where frame k ends.
    std::vector<std::vector<uint8_t>> finished;
    for (int64_t k = 0; k <= clip.written; ++k) {
        Clip head = clip;
        head.written = k;
        write_clip(dir / "head.avi", head);
        finished.push_back(read_file(dir / "head.avi"));
    }
    const std::vector<FrameRef> layout = frames_present(full_avi);
    const int64_t header_end = layout.front().data_at - 8;
    const auto full_size = static_cast<int64_t>(finished.back().size());
    const size_t frame_bytes = layout.front().size;
    std::vector<uint8_t> stored_frames;
    for (const Frame& f : frames) {
        const Frame s = avi_stored_rows(f, clip.width);
        stored_frames.insert(stored_frames.end(), s.begin(), s.end());
    }

    const std::vector<LimitedEnding> endings = write_each_limited(dir / "limited.avi", clip, frames, header_end, full_size);
    ASSERT_EQ(endings.size(), size_t(full_size - header_end + 1));
    std::set<size_t> unindexed_parts;  // the parts that were left without room for their index
    for (int64_t limit = header_end; limit <= full_size; ++limit) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        const std::string path = dir / ("limited.avi." + std::to_string(limit));
        const LimitedEnding ending = endings[size_t(limit - header_end)];
        size_t kept = 0;
        while (kept < layout.size() && layout[kept].data_at + layout[kept].size <= limit) ++kept;
        EXPECT_EQ(ending, limit == full_size ? all_written : kept == layout.size() ? finish_failed : write_failed);
        if (ending != all_written) expect_truthful_avi(path + ".killed", stored_frames, frame_bytes, AviEnding::killed);
        const std::vector<uint8_t> left = read_file(path);
        if (finished[kept].size() <= static_cast<size_t>(limit)) {
            ASSERT_TRUE(left == finished[kept]) << kept << " frames kept, " << left.size() << " bytes";
            continue;
        }
        const int64_t end_of_frames = kept == 0 ? header_end : layout[kept - 1].data_at + layout[kept - 1].size;
        EXPECT_EQ(static_cast<int64_t>(left.size()), end_of_frames);
        const AviContents avi = expect_truthful_avi(
            path, std::vector<uint8_t>(stored_frames.begin(), stored_frames.begin() + kept * frame_bytes), frame_bytes,
            AviEnding::cut_short);
        // The last part is left unindexed, and the header shows no index,
        // but the first part's idx1, where it has one, stays in place.
        const RiffChunk& last_movi = avi.top.back().children.back();  // an unindexed part ends with it
        EXPECT_TRUE(std::ranges::none_of(last_movi.children, [](const RiffChunk& c) { return c.id == "ix00"; }));
        EXPECT_THAT(avi.super_index, IsEmpty());
        EXPECT_EQ(avi.avih.flags & 0x10, 0u) << "AVIF_HASINDEX";
        EXPECT_EQ(avi.has_legacy_index, avi.top.size() > 1);
        unindexed_parts.insert(avi.top.size());
        if (::testing::Test::HasFailure()) break;
    }
    // Each part had its turn to be left without room for its index.
    EXPECT_EQ(unindexed_parts, (std::set<size_t>{1, 2, 3}));
}

// 30 frames of 5x2, rows filled out, in parts of at most 1024 bytes.
Clip three_part_clip(std::optional<int64_t> announced) {
    Clip clip;
    clip.width = 5;
    clip.height = 2;
    clip.announced = announced;
    clip.written = 30;
    clip.part_limit = 1024;
    return clip;
}

// Three parts of 6, 20 and 4 frames.
TEST(AviFailure, AFileThatCannotGrowKeepsTheFramesThatFitAndTellsTheTruth) {
    expect_every_size_limit_to_leave_the_truth(three_part_clip(30));
}

// The super index room of a count not known ahead leaves the first part
// room for one frame: three parts of 1, 20 and 9 frames.
TEST(AviFailure, AFileOfAnUnknownCountThatCannotGrowKeepsTheFramesThatFitAndTellsTheTruth) {
    const Clip clip = three_part_clip(std::nullopt);
    TempDir dir;
    write_clip(dir / "clip.avi", clip);
    const AviContents avi = read_avi(dir / "clip.avi");
    ASSERT_EQ(avi.movi_frames.size(), 3u);
    EXPECT_EQ(avi.movi_frames[0].size(), 1u);
    EXPECT_EQ(avi.movi_frames[1].size(), 20u);
    expect_every_size_limit_to_leave_the_truth(clip);
}

// A frame handed over in pieces of stored rows makes the same file as the
// frame handed over whole, over several parts.
TEST(AviPieces, FramesWrittenAsPiecesOfStoredRowsGiveTheSameFile) {
    TempDir dir;
    Clip clip;
    clip.width = 5;
    clip.height = 40;
    clip.announced = clip.written = 6;
    clip.part_limit = 4096;
    const std::string whole_path = dir / "whole.avi", pieces_path = dir / "pieces.avi";
    const std::vector<Frame> frames = write_clip(whole_path, clip);

    const FrameGeometry g = frame_geometry(clip.width, clip.height);
    const auto row = static_cast<size_t>(avi_stored_row_bytes(clip.width));
    AviWriterHandle writer = opened_avi(pieces_path, g, clip.rate, clip.scale, clip.announced, settings_of(clip));
    for (int64_t k = 0; k < clip.written; ++k) {
        const Frame rows = avi_stored_rows(frames[k], clip.width);
        EXPECT_TRUE(avi_begin_frame(*writer, k));
        // Pieces of 1, 2, 4, .. rows.
        for (size_t first = 0, count = 1; first < rows.size() / row; first += count, count *= 2) {
            const size_t n = std::min(count, rows.size() / row - first);
            EXPECT_TRUE(avi_write_rows(*writer, rows.data() + first * row, n * row));
        }
        EXPECT_TRUE(avi_end_frame(*writer));
    }
    EXPECT_TRUE(avi_close(*writer));

    EXPECT_GT(read_avi(pieces_path).movi_frames.size(), 1u);
    EXPECT_EQ(read_file(pieces_path), read_file(whole_path));
}

// A frame in pieces holds exactly its stored bytes before the next frame or
// the end; once refused, the writer takes nothing more.
TEST(AviFailure, AFrameInPiecesOfTheWrongSizeIsRefused) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    const FrameGeometry g = frame_geometry(8, 4);
    const Frame rows(static_cast<size_t>(g.rgb_bytes) + 1, 7);
    const auto short_frame = [&](AviWriter& writer) {
        return avi_begin_frame(writer, 0) && avi_write_rows(writer, rows.data(), rows.size() - 2);
    };
    const std::vector<std::function<bool(AviWriter&)>> faults = {
        [&](AviWriter& w) { return short_frame(w) && avi_end_frame(w); },
        [&](AviWriter& w) { return short_frame(w) && avi_begin_frame(w, 1); },
        [&](AviWriter& w) { return avi_begin_frame(w, 0) && avi_write_rows(w, rows.data(), rows.size()); },
    };
    for (const auto& fault : faults) {
        const AviWriterHandle writer = opened_avi(path, g, 25, 1, 2);
        EXPECT_FALSE(fault(*writer));
        EXPECT_EQ(avi_failure(*writer).message, "Error. AVIStreamWrite failed.\n");
        EXPECT_FALSE(avi_close(*writer));
        EXPECT_EQ(avi_failure(*writer).message, "Error. AVIStreamWrite failed.\n");
    }
    const AviWriterHandle writer = opened_avi(path, g, 25, 1, 2);
    EXPECT_TRUE(short_frame(*writer));
    EXPECT_FALSE(avi_close(*writer));
    EXPECT_EQ(avi_failure(*writer).message, "Error. AVI file could not be finished.\n");
}

// Frames come in order, and no more than the reserved super index can list.
TEST(AviFailure, FramesOutOfOrderOrBeyondTheReservedPartsAreRefused) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    const FrameGeometry g = frame_geometry(8, 4);
    const Frame frame(static_cast<size_t>(g.rgb_bytes), 7);
    const AviWriterHandle out_of_order = opened_avi(path, g, 25, 1, 3);
    EXPECT_FALSE(avi_write_frame(*out_of_order, g, 1, frame.data()));
    EXPECT_EQ(avi_failure(*out_of_order).message, "Error. AVIStreamWrite failed.\n");

    // Another file: the first writer still holds its own.
    const AviWriterHandle beyond = opened_avi(dir / "beyond.avi", g, 25, 1, 1, 4096);
    int64_t written = 0;
    while (written < 1000 && avi_write_frame(*beyond, g, written, frame.data())) ++written;
    EXPECT_LT(written, 1000);
    EXPECT_GT(written, 1);
    EXPECT_EQ(avi_failure(*beyond).message, "Error. AVIStreamWrite failed.\n");
}

}  // namespace
