// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "run/input.h"
#include "support/test_support.h"

namespace {

// Checks how an input is told to be plane files or a stream, and how a stream is opened, counted
// and read. The stream tests write a file or a fifo in a temporary folder, open it, mostly count
// its frames with count_stream_frames, and then read them through read_all, comparing the bytes
// and the way the reading ended. Where a test counts and then reads the same StreamInput, it also
// holds that counting leaves the reading at the first frame.
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A 3x3 frame: 9 bytes of Y, then 2x2 of U and of V.
constexpr size_t luma = 9, chroma = 4, frame = luma + 2 * chroma;
const FrameGeometry geometry = frame_geometry(3, 3);

// Adds the line feeds itself, so callers give bare lines. Frame k takes bytes k * 17 to (k + 1) *
// 17 of planes, which must therefore hold at least 17 bytes for each frame header.
std::vector<uint8_t> y4m_stream(const std::string& header, const std::vector<std::string>& frame_headers,
                                const std::vector<uint8_t>& planes) {
    std::vector<uint8_t> stream = bytes_of(header + "\n");
    for (size_t k = 0; k < frame_headers.size(); ++k) {
        append(stream, bytes_of(frame_headers[k] + "\n"));
        append(stream, std::vector<uint8_t>(planes.begin() + k * frame, planes.begin() + (k + 1) * frame));
    }
    return stream;
}

// Reads every frame there is; the frames' bytes, and how the last read ended.
FrameRead read_all(StreamInput& in, std::vector<uint8_t>* frames, int64_t count = -1) {
    uint8_t y[luma], u[chroma], v[chroma];
    // A negative count sets no limit: the loop then ends only at a read that is not whole.
    for (int64_t k = 0; count < 0 || k < count; ++k) {
        const FrameRead read = read_stream_frame(in, y, luma, u, v, chroma);
        if (read != FrameRead::whole) return read;
        // Reached for whole frames only, so a cut or malformed one adds nothing. The planes are
        // joined in the stream's own order, and the result compares directly with the source
        // bytes.
        for (const auto& [plane, size] : {std::pair{y, luma}, {u, chroma}, {v, chroma}}) {
            frames->insert(frames->end(), plane, plane + size);
        }
    }
    return FrameRead::whole;
}

TEST(InputForm, PlaneFilesWhereAnyPlaneOrNothingExists) {
    TempDir dir;
    // One plane is enough, and it need not be Y.
    write_file(dir / "planes.v", {});
    write_file(dir / "one", {});
    write_file(dir / "one.y", {});  // a plane beside the file: plane files
    write_file(dir / "clip.yuv", {});
    EXPECT_TRUE(names_plane_files((dir / "planes").c_str()));
    EXPECT_TRUE(names_plane_files((dir / "one").c_str()));
    EXPECT_TRUE(names_plane_files((dir / "missing").c_str()));
    EXPECT_FALSE(names_plane_files((dir / "clip.yuv").c_str()));
    EXPECT_FALSE(names_plane_files("-"));
}

TEST(InputForm, OnlyAY4mFileOrAStreamMayGiveTheSize) {
    TempDir dir;
    write_file(dir / "clip.y4m", bytes_of("YUV4MPEG2 W3 H3\n"));
    write_file(dir / "clip.yuv", std::vector<uint8_t>(frame));
    // One byte short of YUV4MPEG2: a file that ends inside the signature does not count as Y4M.
    write_file(dir / "short", bytes_of("YUV4MPEG"));
    // Nobody writes to this fifo, so a check that opened it for blocking reads would hang the
    // test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(input_may_give_size((dir / "clip.y4m").c_str()));
    EXPECT_TRUE(input_may_give_size((dir / "fifo").c_str()));
    EXPECT_TRUE(input_may_give_size("-"));
    EXPECT_FALSE(input_may_give_size((dir / "clip.yuv").c_str()));
    EXPECT_FALSE(input_may_give_size((dir / "short").c_str()));
    EXPECT_FALSE(input_may_give_size((dir / "missing").c_str()));
}

TEST(StreamInput, AnI420FileCountsItsWholeFramesAndLeavesTheRest) {
    TempDir dir;
    // 3 * 17 + 5 = 56 bytes, so the count must give 56 / 17 = 3 frames and 5 bytes over.
    const std::vector<uint8_t> planes = random_bytes(3 * frame + 5, 1);
    write_file(dir / "clip.yuv", planes);
    Failure failure;
    StreamInput in = open_stream_input((dir / "clip.yuv").c_str(), failure);
    ASSERT_FALSE(has_failed(failure)) << failure.reason;
    EXPECT_EQ(in.form, StreamForm::i420);
    const StreamCount count = count_stream_frames(in, geometry);
    EXPECT_EQ(count.frames, 3);
    EXPECT_EQ(count.leftover, 5);
    std::vector<uint8_t> frames;
    // The limit of 3 stops the reading at the last whole frame and keeps the leftover for the read
    // at the end.
    EXPECT_EQ(read_all(in, &frames, count.frames), FrameRead::whole);
    EXPECT_EQ(frames, std::vector<uint8_t>(planes.begin(), planes.begin() + 3 * frame));
    EXPECT_EQ(read_all(in, &frames), FrameRead::cut);  // the 5 bytes
}

TEST(StreamInput, AY4mFileCountsByItsFrameHeaders) {
    TempDir dir;
    const std::vector<uint8_t> planes = random_bytes(3 * frame, 2);
    // With its line feed this line takes 211 bytes where a bare FRAME takes 6. Frames are thus not
    // evenly spaced, and a count has to find the end of every header line.
    const std::string long_parameters = "FRAME X" + std::string(200, 'p') + " Ip";
    std::vector<uint8_t> stream = y4m_stream("YUV4MPEG2 W3 H3 F25:1", {"FRAME", long_parameters, "FRAME Ib"}, planes);
    // The last frame takes 26 bytes: 9 for the line "FRAME Ib" with its line feed, and 17 of
    // planes. Cutting 1 byte leaves 9 + 17 - 1 = 25 of them; cutting 17 + 2 = 19 leaves 7, which
    // is "FRAME I".
    const struct {
        const char* name;
        size_t cut;  // bytes cut off the end
        int64_t frames, leftover;
    } cases[] = {{"whole", 0, 3, 0},
                 {"inside the last frame", 1, 2, 9 + frame - 1},
                 {"inside the last frame header", frame + 2, 2, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "clip.y4m", std::vector<uint8_t>(stream.begin(), stream.end() - c.cut));
        Failure failure;
        StreamInput in = open_stream_input((dir / "clip.y4m").c_str(), failure);
        ASSERT_FALSE(has_failed(failure)) << failure.reason;
        ASSERT_EQ(in.form, StreamForm::y4m);
        EXPECT_EQ(in.header.width, 3);
        EXPECT_EQ(in.header.rate, 25u);
        const StreamCount count = count_stream_frames(in, geometry);
        EXPECT_EQ(count.frames, c.frames);
        EXPECT_EQ(count.leftover, c.leftover);
        EXPECT_FALSE(has_failed(count.failure));
        // A file that just stops early is no failure of either kind: its tail shows in leftover
        // alone.
        EXPECT_FALSE(has_failed(count.after_frames));
        std::vector<uint8_t> frames;
        // The reading ends cleanly only where the file stops exactly between two frames.
        EXPECT_EQ(read_all(in, &frames), c.cut == 0 ? FrameRead::ended : FrameRead::cut);
        EXPECT_EQ(frames, std::vector<uint8_t>(planes.begin(), planes.begin() + c.frames * frame));
    }
}

TEST(StreamInput, ACountStopsAtAFrameHeaderThatIsNotOne) {
    TempDir dir;
    const std::vector<uint8_t> planes = random_bytes(3 * frame, 3);
    // FRAMES goes on where a space or the end is due, and JUNK is no frame header at all. The
    // third has a valid form but runs to 70005 characters before its line feed, so the length of a
    // line is limited too.
    for (const std::string& wrong : {std::string("FRAMES"), std::string("JUNK"), "FRAME" + std::string(70000, ' ')}) {
        write_file(dir / "clip.y4m", y4m_stream("YUV4MPEG2 W3 H3", {"FRAME", "FRAME", wrong}, planes));
        Failure failure;
        StreamInput in = open_stream_input((dir / "clip.y4m").c_str(), failure);
        const StreamCount count = count_stream_frames(in, geometry);
        EXPECT_EQ(count.frames, 2);
        // The bad header is reported in after_frames and not here, because the two frames before
        // it are still good and can be read.
        EXPECT_FALSE(has_failed(count.failure));
        EXPECT_EQ(count.after_frames.message, "Error. Malformed Y4M frame header.\n");
        // Reasons number the frames from 1, so the header after two good frames is that of frame
        // 3. The space after the digit keeps a number such as 30 from matching.
        EXPECT_NE(count.after_frames.reason.find("frame 3 "), std::string::npos) << count.after_frames.reason;
        std::vector<uint8_t> frames;
        EXPECT_EQ(read_all(in, &frames), FrameRead::malformed);
        EXPECT_EQ(frames.size(), 2 * frame);
    }
}

TEST(StreamInput, AY4mHeaderMustBeWholeAndOf8Bit420) {
    TempDir dir;
    const struct {
        std::string stream;
        const char* message;
    } cases[] = {
        {"YUV4MPEG2 W3 H3", "Error. Malformed Y4M header.\n"},  // no line feed before the end
        {"YUV4MPEG2 W3 H3 X" + std::string(70000, 'x') + "\n", "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W3 H0\n", "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W3 H3 C444\n", "Error. Unsupported Y4M colour space: 444.\n"},
    };
    for (const auto& c : cases) {
        write_file(dir / "clip.y4m", bytes_of(c.stream));
        Failure failure;
        open_stream_input((dir / "clip.y4m").c_str(), failure);
        EXPECT_EQ(failure.message, c.message) << c.stream.substr(0, 40);
        // Searching backwards from position 0 can match only at the very start, so the reason must
        // begin with the file's name.
        EXPECT_EQ(failure.reason.rfind(dir / "clip.y4m: ", 0), 0u) << failure.reason;
    }
}

TEST(StreamInput, AStreamIsReadAsItComesWithoutACount) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> planes = random_bytes(2 * frame, 4);
    std::vector<uint8_t> stream = y4m_stream("YUV4MPEG2 W3 H3", {"FRAME", "FRAME"}, planes);
    append(stream, bytes_of("FRAME\n1234"));  // cut inside the third frame
    // Opening a fifo waits for the other end to be opened as well, so the writer needs a thread of
    // its own. Its 72 bytes go out as ten pieces of 7 and one of 2, which splits header lines and
    // planes between writes.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        // In pieces, as a pipe brings them.
        for (size_t at = 0; at < stream.size(); at += 7) {
            if (write(fd, stream.data() + at, std::min<size_t>(7, stream.size() - at)) < 0) break;
        }
        // The reader sees the end of the stream only when the writing end is closed; until then it
        // would wait for more.
        close(fd);
    });
    Failure failure;
    StreamInput in = open_stream_input(fifo.c_str(), failure);
    ASSERT_FALSE(has_failed(failure)) << failure.reason;
    EXPECT_FALSE(in.counted);
    // Here -1 stands for a count that is not known. Asking must not use up any of the stream,
    // since both frames are still to be read below.
    EXPECT_EQ(count_stream_frames(in, geometry).frames, -1);
    std::vector<uint8_t> frames;
    EXPECT_EQ(read_all(in, &frames), FrameRead::cut);
    EXPECT_EQ(frames, planes);
    writer.join();
}

// A file of more than 4 GiB, nearly all of it a hole: counting it reads only
// its frame headers.
TEST(StreamInput, ASparseY4mFileOver4GiBCountsByItsHeaders) {
    TempDir dir;
    const std::string name = dir / "large.y4m";
    const FrameGeometry g = frame_geometry(3840, 2160);
    const int64_t frame_bytes = stream_frame_bytes(g);
    const std::string header = "YUV4MPEG2 W3840 H2160 F25:1\n";
    // A frame is 8294400 bytes of Y and twice 2073600 of chroma, 12441600 together, so 5 GiB has
    // room for 431 whole frames. That is still well over 4 GiB, where 32-bit offsets would wrap.
    const int64_t frames = (int64_t{5} << 30) / frame_bytes;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
    for (int64_t k = 0; k < frames; ++k) {
        // Only the 6 bytes of each header are written, each at its own offset; the planes between
        // them stay holes that read as zeros.
        ASSERT_EQ(pwrite(fd, "FRAME\n", 6, off_t(header.size() + k * (6 + frame_bytes))), 6);
    }
    const int64_t length = int64_t(header.size()) + frames * (6 + frame_bytes);
    // The last frame's planes lie beyond the last write, so the file is stretched to its full
    // length. Without this the last frame would count as cut.
    ASSERT_EQ(ftruncate(fd, off_t(length)), 0);
    close(fd);
    Failure failure;
    StreamInput in = open_stream_input(name.c_str(), failure);
    ASSERT_FALSE(has_failed(failure)) << failure.reason;
    const StreamCount count = count_stream_frames(in, g);
    EXPECT_GT(length, int64_t{4} << 30);
    EXPECT_EQ(count.frames, frames);
    EXPECT_EQ(count.leftover, 0);
    EXPECT_FALSE(has_failed(count.failure));
}

}  // namespace
