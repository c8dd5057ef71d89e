// SPDX-License-Identifier: BSD-2-Clause
// The inputs other than plane files: one I420 file, a YUV4MPEG2 file, and
// either of them through a pipe or a FIFO, as ffmpeg and users write them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "avi/avi_reader.h"
#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "avi_players.h"
#include "clip.h"
#include "support/test_support.h"

namespace {

// A clip with its chroma rounded up at odd edges, the layout of I420 and Y4M.
struct StreamClip {
    Clip planes;
    int w, h, frames;
    int chroma_w() const { return (w + 1) / 2; }
    int chroma_h() const { return (h + 1) / 2; }
    size_t luma() const { return size_t(w) * h; }
    size_t chroma() const { return size_t(chroma_w()) * chroma_h(); }
};

StreamClip stream_clip(int w, int h, int frames, uint32_t seed) {
    StreamClip c{{}, w, h, frames};
    c.planes = Clip{random_bytes(c.luma() * frames, seed), random_bytes(c.chroma() * frames, seed + 1),
                    random_bytes(c.chroma() * frames, seed + 2)};
    return c;
}

void append(std::vector<uint8_t>& to, const uint8_t* from, size_t bytes) { to.insert(to.end(), from, from + bytes); }
void append(std::vector<uint8_t>& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

// Frame k's planes, Y, U, then V.
void append_frame(std::vector<uint8_t>& to, const StreamClip& c, int k) {
    append(to, &c.planes.y[k * c.luma()], c.luma());
    append(to, &c.planes.u[k * c.chroma()], c.chroma());
    append(to, &c.planes.v[k * c.chroma()], c.chroma());
}

std::vector<uint8_t> i420_bytes(const StreamClip& c) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < c.frames; ++k) append_frame(bytes, c, k);
    return bytes;
}

std::vector<uint8_t> y4m_bytes(const StreamClip& c, const std::string& parameters = "F25:1",
                               const std::string& frame_header = "FRAME") {
    std::vector<uint8_t> bytes;
    append(bytes, "YUV4MPEG2 W" + std::to_string(c.w) + " H" + std::to_string(c.h) + " " + parameters + "\n");
    for (int k = 0; k < c.frames; ++k) {
        append(bytes, frame_header + "\n");
        append_frame(bytes, c, k);
    }
    return bytes;
}

std::vector<uint8_t> expected_frames(const StreamClip& c, int frames, Switches s = {}) {
    return model_frames(c.planes, c.w, c.h, c.chroma_w(), c.chroma_h(), frames, s);
}

// The words as one command line for sh, each quoted.
std::string shell_words(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += line.empty() ? "'" : " '";
        for (const char ch : word) {
            if (ch == '\'') {
                line += "'\\''";
            } else {
                line += ch;
            }
        }
        line += '\'';
    }
    return line;
}

std::string quoted(const std::string& word) { return shell_words({word}); }

// The converter with `args`, its standard input the file `input` through a pipe.
ProcessResult run_from_pipe(const std::string& input, const std::vector<std::string>& args) {
    ChildProcess child = start_process({"sh", "-c", "cat " + quoted(input) + " | exec " + shell_words(yuvrgb_command(args))});
    child.line_feeds = launched();
    return finish(child);
}

// The converter with `args`, its standard input the file `input` itself.
ProcessResult run_redirected(const std::string& input, const std::vector<std::string>& args) {
    ChildProcess child = start_process({"sh", "-c", "exec " + shell_words(yuvrgb_command(args)) + " < " + quoted(input)});
    child.line_feeds = launched();
    return finish(child);
}

// ffmpeg's own files of a clip, from its plane files.
void write_with_ffmpeg(const std::string& planes_i420, const StreamClip& c, const std::string& format,
                       const std::string& output) {
    const ProcessResult r =
        run_process({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                     std::to_string(c.w) + "x" + std::to_string(c.h), "-r", "25", "-i", planes_i420, "-f", format,
                     "-pix_fmt", "yuv420p", "-y", output});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The output holds the clip's first `frames` frames and no more: a raw file
// exactly, an AVI file in its count and its frames.
void expect_first_frames(const std::string& output, const StreamClip& c, int frames) {
    if (output.ends_with(".rgb")) {
        EXPECT_TRUE(read_file(output) == expected_frames(c, frames));
        return;
    }
    const AviContents avi = read_avi(output);
    EXPECT_EQ(avi.avih.total_frames, uint32_t(frames));
    EXPECT_EQ(frames_present(avi).size(), size_t(frames));
}

std::string counted_progress(int frames) { return progress_lines(frames); }

std::string streamed_progress(int frames) {
    std::string lines;
    for (int k = 1; k <= frames; ++k) lines += "Frame " + std::to_string(k) + "\n";
    return lines;
}

TEST(StreamInput, EveryFormFfmpegWritesConvertsPixelExact) {
    REQUIRE_PLAYER(ffmpeg_missing());
    for (const auto& [w, h, frames] : {std::tuple{352, 288, 3}, {721, 481, 2}, {1, 1, 5}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TempDir dir;
        const StreamClip c = stream_clip(w, h, frames, 7);
        write_clip(dir / "clip", c.planes);
        write_file(dir / "made.yuv", i420_bytes(c));
        write_with_ffmpeg(dir / "made.yuv", c, "rawvideo", dir / "clip.yuv");
        write_with_ffmpeg(dir / "made.yuv", c, "yuv4mpegpipe", dir / "clip.y4m");
        const std::string size[] = {"-w", std::to_string(w), "-h", std::to_string(h)};
        const std::vector<uint8_t> expected = expected_frames(c, frames);
        // Standard input is `fed` through a pipe, which is not counted, or
        // redirected from the file, which is.
        enum class Via { name, pipe, redirect };
        const struct {
            const char* name;
            std::vector<std::string> args;
            Via via = Via::name;
            std::string fed = "";
        } runs[] = {
            {"plane files", {"-i", dir / "clip", "-o", dir / "out.rgb", size[0], size[1], size[2], size[3]}},
            {"I420 file", {"-i", dir / "clip.yuv", "-o", dir / "out.rgb", size[0], size[1], size[2], size[3]}},
            {"Y4M file", {"-i", dir / "clip.y4m", "-o", dir / "out.rgb"}},
            {"Y4M file with its size", {"-i", dir / "clip.y4m", "-o", dir / "out.rgb", size[0], size[1], size[2], size[3]}},
            {"Y4M pipe", {"-i", "-", "-o", dir / "out.rgb"}, Via::pipe, dir / "clip.y4m"},
            {"I420 pipe", {"-i", "-", "-o", dir / "out.rgb", size[0], size[1], size[2], size[3]}, Via::pipe, dir / "clip.yuv"},
            {"Y4M redirected", {"-i", "-", "-o", dir / "out.rgb"}, Via::redirect, dir / "clip.y4m"},
            {"I420 redirected", {"-i", "-", "-o", dir / "out.rgb", size[0], size[1], size[2], size[3]}, Via::redirect,
             dir / "clip.yuv"},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.name);
            const ProcessResult r = run.via == Via::pipe       ? run_from_pipe(run.fed, run.args)
                                    : run.via == Via::redirect ? run_redirected(run.fed, run.args)
                                                               : run_yuvrgb(run.args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, run.via == Via::pipe ? streamed_progress(frames) : counted_progress(frames));
            EXPECT_TRUE(read_file(dir / "out.rgb") == expected);
        }
    }
}

// By hand where ffmpeg writes no such header: each 4:2:0 tag, parameters in
// any order, frame headers with parameters of their own.
TEST(StreamInput, Every420TagAndFrameParametersConvertAlike) {
    TempDir dir;
    const StreamClip c = stream_clip(5, 3, 3, 11);
    const std::vector<uint8_t> expected = expected_frames(c, c.frames, Switches{false, true, false});
    const struct {
        const char* parameters;
        const char* frame_header;
    } cases[] = {
        {"F25:1", "FRAME"},
        {"C420jpeg F25:1", "FRAME Ip"},
        {"C420mpeg2 XYSCSS=420MPEG2 It", "FRAME XFOO=1"},
        {"Ib C420paldv A10:11 F30000:1001", "FRAME Ib Xsome=thing"},
        {"C420 Im Q7", "FRAME "},
        {"XCOLORRANGE=LIMITED", "FRAME"},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.parameters);
        write_file(dir / "clip.y4m", y4m_bytes(c, c2.parameters, c2.frame_header));
        const ProcessResult r = run_yuvrgb({"-i", dir / "clip.y4m", "-o", dir / "out.rgb", "-bgr", "-noflip"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, counted_progress(c.frames));
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(dir / "out.rgb") == expected);
    }
}

TEST(StreamInput, FullRangeSamplesAreConvertedAndSaidSo) {
    TempDir dir;
    const StreamClip c = stream_clip(4, 2, 2, 13);
    write_file(dir / "clip.y4m", y4m_bytes(c, "XCOLORRANGE=FULL C420jpeg"));
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip.y4m", "-o", dir / "out.rgb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, counted_progress(2));
    EXPECT_TRUE(is_diagnostic(r.err, dir / "clip.y4m")) << r.err;
    EXPECT_NE(r.err.find("XCOLORRANGE=FULL"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(dir / "out.rgb") == expected_frames(c, 2));
}

// Refused before the output is touched: an output that was there stays as it was.
TEST(StreamInput, AStreamThatCannotConvertIsRefusedBeforeTheOutput) {
    TempDir dir;
    const StreamClip c = stream_clip(4, 2, 1, 17);
    std::vector<uint8_t> frame;
    append_frame(frame, c, 0);
    const std::string usage = expected_usage(program_path());
    const struct {
        std::string header;
        std::vector<std::string> switches;
        std::string message;
    } cases[] = {
        {"YUV4MPEG2 W4 H2 Cmono", {}, "Error. Unsupported Y4M colour space: mono.\n"},
        {"YUV4MPEG2 W4 H2 C422", {}, "Error. Unsupported Y4M colour space: 422.\n"},
        {"YUV4MPEG2 W4 H2 C444", {}, "Error. Unsupported Y4M colour space: 444.\n"},
        {"YUV4MPEG2 W4 H2 C444alpha", {}, "Error. Unsupported Y4M colour space: 444alpha.\n"},
        {"YUV4MPEG2 W4 H2 C411", {}, "Error. Unsupported Y4M colour space: 411.\n"},
        {"YUV4MPEG2 C420p10 W4 H2", {}, "Error. Unsupported Y4M colour space: 420p10.\n"},
        {"YUV4MPEG2 H2", {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W4 H0", {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W-4 H2", {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W65536 H32768", {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W4 H2 F0:1", {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W4 H2 X" + std::string(70000, 'x'), {}, "Error. Malformed Y4M header.\n"},
        {"YUV4MPEG2 W4 H2", {"-w", "4", "-h", "4"}, "Error. The Y4M header says 4x2.\n"},
        {"YUV4MPEG2 W4 H2", {"-w", "2"}, "Error. The Y4M header says 4x2.\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.header.substr(0, 40));
        std::vector<uint8_t> stream;
        append(stream, k.header + "\n" + "FRAME\n");
        stream.insert(stream.end(), frame.begin(), frame.end());
        write_file(dir / "clip.y4m", stream);
        for (const std::string output : {"out.rgb", "out.avi"}) {
            write_file(dir / output, {1, 2, 3});
            std::vector<std::string> args = {"-i", dir / "clip.y4m", "-o", dir / output};
            args.insert(args.end(), k.switches.begin(), k.switches.end());
            const ProcessResult r = run_yuvrgb(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, k.message);
            EXPECT_TRUE(is_diagnostic(r.err, dir / "clip.y4m")) << r.err;
            EXPECT_EQ(read_file(dir / output), (std::vector<uint8_t>{1, 2, 3}));
        }
    }
    // An I420 file has no header to give its size.
    write_file(dir / "clip.yuv", frame);
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip.yuv", "-o", dir / "out.rgb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Required parameter missing or illegal.\n" + usage);
}

// A stream that ends inside a frame or its header keeps its whole frames and
// says so; from a file the count says it before the run.
TEST(StreamInput, AStreamEndingInsideAFrameKeepsItsWholeFrames) {
    TempDir dir;
    const StreamClip c = stream_clip(6, 4, 3, 19);
    const size_t frame = c.luma() + 2 * c.chroma();
    const std::vector<uint8_t> y4m = y4m_bytes(c, "F25:1", "FRAME Ip");
    const std::vector<uint8_t> i420 = i420_bytes(c);
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<std::string> size;
    } cases[] = {
        {"Y4M inside a frame", std::vector<uint8_t>(y4m.begin(), y4m.end() - 1), {}},
        {"Y4M inside a frame header", std::vector<uint8_t>(y4m.begin(), y4m.end() - frame - 3), {}},
        {"I420 inside a frame", std::vector<uint8_t>(i420.begin(), i420.end() - 5), {"-w", "6", "-h", "4"}},
    };
    const std::vector<uint8_t> expected = expected_frames(c, 2);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(dir / "cut", k.stream);
        for (const bool piped : {false, true}) {
            std::vector<std::string> args = {"-i", piped ? "-" : dir / "cut", "-o", dir / "out.rgb"};
            args.insert(args.end(), k.size.begin(), k.size.end());
            const ProcessResult r = piped ? run_from_pipe(dir / "cut", args) : run_yuvrgb(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, piped ? streamed_progress(2) : counted_progress(2));
            EXPECT_TRUE(is_diagnostic(r.err, piped ? "standard input" : dir / "cut")) << r.err;
            EXPECT_TRUE(read_file(dir / "out.rgb") == expected);
        }
    }
}

// A frame header that is there and wrong ends the run like a read error:
// the frames before it are in the output, finished.
TEST(StreamInput, AMalformedFrameHeaderEndsTheRunAfterTheFramesBeforeIt) {
    TempDir dir;
    const StreamClip c = stream_clip(4, 2, 2, 23);
    std::vector<uint8_t> stream = y4m_bytes(c);
    append(stream, "FRAMES\n");
    append(stream, std::string(12, 'x'));
    write_file(dir / "clip.y4m", stream);
    for (const bool piped : {false, true}) {
        for (const std::string output : {"out.rgb", "out.avi"}) {
            SCOPED_TRACE(output + (piped ? " from a pipe" : " from a file"));
            const std::vector<std::string> args = {"-i", piped ? "-" : dir / "clip.y4m", "-o", dir / output};
            const ProcessResult r = piped ? run_from_pipe(dir / "clip.y4m", args) : run_yuvrgb(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, (piped ? streamed_progress(2) : counted_progress(2)) + "Error. Malformed Y4M frame header.\n");
            EXPECT_TRUE(is_diagnostic(r.err, piped ? "standard input" : dir / "clip.y4m")) << r.err;
            expect_first_frames(dir / output, c, 2);
        }
    }
}

// The header's F gives the AVI's rate and scale unless either switch is
// given; then both come from the command line, as for plane files.
TEST(StreamInput, TheHeadersRateUnlessTheCommandLineGivesOne) {
    TempDir dir;
    const StreamClip c = stream_clip(4, 2, 1, 29);
    const struct {
        const char* parameters;
        std::vector<std::string> switches;
        uint32_t rate, scale;
    } cases[] = {
        {"F30000:1001", {}, 30000, 1001},
        {"F25:1", {"-videorate", "50"}, 50, 100},
        {"F25:1", {"-videoscale", "2"}, 2997, 2},
        {"Ip", {}, 2997, 100},  // no F
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.parameters);
        write_file(dir / "clip.y4m", y4m_bytes(c, k.parameters));
        std::vector<std::string> args = {"-i", dir / "clip.y4m", "-o", dir / "out.avi"};
        args.insert(args.end(), k.switches.begin(), k.switches.end());
        const ProcessResult r = run_yuvrgb(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const AviContents avi = read_avi(dir / "out.avi");
        EXPECT_EQ(avi.strh.rate, k.rate);
        EXPECT_EQ(avi.strh.scale, k.scale);
    }
}

// One clip from a file, counted ahead, and from a pipe, not counted: the same
// raw bytes, and AVI files that hold the same frames, count and rate, as our
// reader, ffprobe and GStreamer read them.
TEST(StreamInput, AClipFromAFileAndFromAPipeGivesTheSameOutput) {
    TempDir dir;
    const StreamClip c = stream_clip(35, 21, 4, 43);
    write_file(dir / "clip.y4m", y4m_bytes(c, "F30000:1001"));
    for (const std::string output : {"out.rgb", "out.avi"}) {
        SCOPED_TRACE(output);
        const ProcessResult counted = run_yuvrgb({"-i", dir / "clip.y4m", "-o", dir / ("file-" + output), "-bgr"});
        const ProcessResult piped = run_from_pipe(dir / "clip.y4m", {"-i", "-", "-o", dir / ("pipe-" + output), "-bgr"});
        ASSERT_EQ(counted.status, 0) << counted.err;
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, streamed_progress(4));
        const std::vector<uint8_t> from_file = read_file(dir / ("file-" + output));
        if (output == "out.rgb") {
            EXPECT_TRUE(read_file(dir / ("pipe-" + output)) == from_file);
            EXPECT_TRUE(from_file == expected_frames(c, 4, Switches{false, true, true}));
            continue;
        }
        std::vector<std::vector<uint8_t>> player_frames;
        for (const std::string& name : {"file-" + output, "pipe-" + output}) {
            const AviContents avi = read_avi(dir / name);
            EXPECT_EQ(avi.avih.total_frames, 4u) << name;
            EXPECT_EQ(avi.strh.length, 4u) << name;
            EXPECT_EQ(avi.strh.rate, 30000u) << name;
            EXPECT_EQ(avi.strh.scale, 1001u) << name;
            std::vector<uint8_t> frames;
            for (const FrameRef& f : frames_present(avi)) {
                const std::vector<uint8_t> bytes = read_bytes_at(dir / name, f.data_at, f.size);
                frames.insert(frames.end(), bytes.begin(), bytes.end());
            }
            player_frames.push_back(frames);
        }
        EXPECT_TRUE(player_frames[0] == player_frames[1]);
        REQUIRE_PLAYER(ffmpeg_missing());
        EXPECT_TRUE(ffmpeg_frames(dir / ("file-" + output)) == ffmpeg_frames(dir / ("pipe-" + output)));
        EXPECT_EQ(ffprobe_stream(dir / ("pipe-" + output))["nb_read_frames"], "4");
        REQUIRE_PLAYER(gstreamer_missing());
        const PlayerOutput file = gstreamer_frames(dir / ("file-" + output), dir / "file.bgr");
        const PlayerOutput pipe = gstreamer_frames(dir / ("pipe-" + output), dir / "pipe.bgr");
        EXPECT_EQ(pipe.status, 0) << pipe.messages;
        EXPECT_EQ(file.bytes.size(), 4 * size_t(36 * 3) * 21);
        EXPECT_TRUE(file.bytes == pipe.bytes);
    }
}

// Writing over the input would destroy it while it is read: refused under
// every name, also where the input is standard input.
TEST(StreamInput, AnOutputOverTheInputIsRefusedUnderEveryName) {
    TempDir dir;
    const StreamClip c = stream_clip(4, 2, 2, 31);
    const std::vector<uint8_t> stream = y4m_bytes(c);
    write_file(dir / "clip.y4m", stream);
    std::vector<std::string> names = {"clip.y4m"};
    if (!windows_program()) {  // links as Linux makes them
        ASSERT_EQ(link((dir / "clip.y4m").c_str(), (dir / "hard.y4m").c_str()), 0);
        ASSERT_EQ(symlink((dir / "clip.y4m").c_str(), (dir / "soft.y4m").c_str()), 0);
        names.insert(names.end(), {"hard.y4m", "soft.y4m"});
    }
    const std::string message = "Error. Output file is one of the input files.\n";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_yuvrgb({"-i", dir / "clip.y4m", "-o", dir / name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, message);
        const ProcessResult from_standard_input = run_redirected(dir / "clip.y4m", {"-i", "-", "-o", dir / name});
        EXPECT_EQ(from_standard_input.status, 1);
        EXPECT_EQ(from_standard_input.out, message);
    }
    EXPECT_TRUE(read_file(dir / "clip.y4m") == stream);
}

// Standard input as the input, standard output as the output: the frames on
// standard output, the progress lines on standard error.
TEST(StreamInput, FromStandardInputToStandardOutput) {
    TempDir dir;
    const StreamClip c = stream_clip(7, 5, 3, 37);
    write_file(dir / "clip.y4m", y4m_bytes(c));
    if (windows_program()) GTEST_SKIP() << "/dev/stdout is no name on Windows";
    ChildProcess child = start_process({"sh", "-c", "cat " + quoted(dir / "clip.y4m") + " | " +
                                                        shell_words(yuvrgb_command({"-i", "-", "-o", "/dev/stdout", "-noflip"})) +
                                                        " > " + quoted(dir / "out.rgb")});
    child.line_feeds = launched();
    const ProcessResult r = finish(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, streamed_progress(3));
    EXPECT_TRUE(read_file(dir / "out.rgb") == expected_frames(c, 3, Switches{false, false, false}));
}

// A FIFO is read as frames come, and an interrupt while the read waits for
// more ends the run at once: the frames so far finished, the message, the signal.
TEST(StreamInput, AnInterruptWhileAFifoIsEmptyEndsTheRunAtOnce) {
    if (launched()) GTEST_SKIP() << "FIFOs and POSIX signals do not reach a program under a launcher";
    TempDir dir;
    const StreamClip c = stream_clip(16, 8, 2, 41);
    const std::vector<uint8_t> stream = y4m_bytes(c);
    for (const std::string output : {"out.rgb", "out.avi"}) {
        SCOPED_TRACE(output);
        const std::string fifo = dir / ("fifo-" + output);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ChildProcess run = start_yuvrgb({"-i", fifo, "-o", dir / output});
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, stream.data(), stream.size()), ssize_t(stream.size()));
        ASSERT_TRUE(read_output(run, streamed_progress(2).size()));
        kill(run.pid, SIGINT);
        const ProcessResult r = finish(run);  // the writer is still open
        close(writer);
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_EQ(r.out, streamed_progress(2) + "Error. Interrupted after 2 frames.\n");
        EXPECT_TRUE(is_diagnostic(r.err, dir / output)) << r.err;
        expect_first_frames(dir / output, c, 2);
    }
}

// While a run waits for a FIFO, its output is locked against a second run,
// and an AVI file's headers count the frames written before the wait;
// SIGKILL then leaves what a killed run leaves: a raw file of the whole
// frames written, an AVI file that counts them all, and no lock.
TEST(StreamInput, ARunWaitingForItsStreamHoldsItsOutputAndIsKilledLikeAnyOther) {
    if (launched()) GTEST_SKIP() << "FIFOs and POSIX signals do not reach a program under a launcher";
    TempDir dir;
    const StreamClip c = stream_clip(16, 8, 2, 47);
    const std::vector<uint8_t> stream = y4m_bytes(c);
    write_file(dir / "other.y4m", stream);
    const std::vector<uint8_t> expected = expected_frames(c, 2);
    for (const std::string output : {"out.rgb", "out.avi"}) {
        SCOPED_TRACE(output);
        const std::string fifo = dir / ("fifo-" + output);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ChildProcess run = start_yuvrgb({"-i", fifo, "-o", dir / output});
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, stream.data(), stream.size()), ssize_t(stream.size()));
        ASSERT_TRUE(read_output(run, streamed_progress(2).size()));
        const ProcessResult second = run_yuvrgb({"-i", dir / "other.y4m", "-o", dir / output});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, output == "out.rgb" ? "Error. Output file could not be opened.\n"
                                                  : "Error when opening the output file.\n");
        // A wait for the stream brings an AVI file's headers up to its frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (output == "out.avi" && read_avi(dir / output).avih.total_frames < 2 &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
        }
        kill(run.pid, SIGKILL);
        EXPECT_EQ(finish(run).signal, SIGKILL);
        close(writer);
        if (output == "out.rgb") {
            EXPECT_TRUE(read_file(dir / output) == expected);
        } else {
            const AviContents avi = expect_truthful_avi(dir / output, avi_stored_rows(expected, c.w),
                                                        avi_stored_row_bytes(c.w) * size_t(c.h), AviEnding::killed);
            EXPECT_EQ(avi.avih.total_frames, 2u) << "the headers do not count the frames written before the wait";
            EXPECT_EQ(frames_present(avi).size(), 2u);
        }
        const ProcessResult after = run_yuvrgb({"-i", dir / "other.y4m", "-o", dir / output});
        EXPECT_EQ(after.status, 0) << after.err;
    }
}

// A YUV4MPEG2 file of more than 4 GiB, nearly all of it a hole, is counted
// by its frame headers alone: the count is there at once, before the run
// waits to open its output (a FIFO nobody reads), where timeout stops it.
TEST(StreamInput, ASparseY4mFileOver4GiBIsCountedWithoutReadingIt) {
    if (launched()) GTEST_SKIP() << "FIFOs and POSIX signals do not reach a program under a launcher";
    TempDir dir;
    const std::string name = dir / "large.y4m";
    const std::string header = "YUV4MPEG2 W3840 H2160 F25:1\n";
    const int64_t frame = 6 + int64_t(3840) * 2160 * 3 / 2;
    const int64_t frames = (int64_t{9} << 29) / frame;  // 4.5 GiB
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
    for (int64_t k = 0; k < frames; ++k) {
        ASSERT_EQ(pwrite(fd, "FRAME\n", 6, off_t(header.size() + k * frame)), 6);
    }
    ASSERT_EQ(ftruncate(fd, off_t(header.size() + frames * frame)), 0);
    close(fd);
    ASSERT_EQ(mkfifo((dir / "out.rgb").c_str(), 0600), 0);
    std::vector<std::string> command = {"timeout", "--preserve-status", "1"};
    for (const std::string& a : yuvrgb_command({"-i", name, "-o", dir / "out.rgb"})) command.push_back(a);
    const ProcessResult r = run_process(command);
    EXPECT_EQ(r.status, 128 + SIGTERM);  // as timeout tells a run its signal ended
    EXPECT_EQ(r.out, "Error. Interrupted after 0 of " + std::to_string(frames) + " frames.\n");
}

}  // namespace
