// SPDX-License-Identifier: BSD-2-Clause
// AVI runs ended by SIGKILL, as the OOM killer or a crash ends them: nothing
// is finished, yet the file claims no frame it lacks, ffmpeg and GStreamer
// open it, and it counts every frame that ended well before the kill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "avi/avi_truth.h"
#include "avi/whole_frame.h"
#include "avi_players.h"
#include "clip.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Who writes the file: the program, with its real parts of 1 GiB and its
// updates every quarter second, or the writer in a child process of the
// test, with small parts, updating after every clock check, told the frame
// count or (uncounted) not.
enum class Writer { program, small_parts, small_parts_uncounted };

struct KillCase {
    const char* name;
    Writer writer;
    int width, height, frames;
    int64_t part_limit;  // of the writer in a child
    // The moment: after this many progress lines, or, at -1, as the finish
    // begins; then the run goes on for `then` before the kill.
    int after_lines;
    milliseconds then;
    // Frames that may have ended before the moment but not be counted (the
    // writer reads its clock after every 16th small frame only); -1 where
    // the kill comes before the first update is due.
    int most_behind;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// The writer in a child: the stored frames, one progress line on `report`
// after each, "closing" before the close. At the case's moment it waits for
// a byte on `go`, so that the kill comes as it goes on.
[[noreturn]] void write_in_child(const std::string& path, const KillCase& c, const Bytes& stored, int report, int go) {
    const auto wait_for_go = [go] {
        char byte = 0;
        if (read(go, &byte, 1) != 1) _exit(1);
    };
    const FrameGeometry g = frame_geometry(c.width, c.height);
    const std::optional<int64_t> announced =
        c.writer == Writer::small_parts_uncounted ? std::nullopt : std::optional<int64_t>(c.frames);
    const AviWriterHandle writer =
        avi_open(OutputTarget{path.c_str()}, g, 25, 1, announced, AviSettings{c.part_limit, milliseconds{0}});
    const size_t frame_bytes = stored.size() / size_t(c.frames);
    for (int k = 0; k < c.frames; ++k) {
        if (!avi_begin_frame(*writer, k) || !avi_write_rows(*writer, stored.data() + k * frame_bytes, frame_bytes) ||
            !avi_end_frame(*writer)) {
            _exit(1);
        }
        const std::string line = "Frame " + std::to_string(k + 1) + " / " + std::to_string(c.frames) + "\n";
        if (write(report, line.data(), line.size()) != ssize_t(line.size())) _exit(1);
        if (k + 1 == c.after_lines) wait_for_go();
    }
    if (write(report, "closing\n", 8) != 8) _exit(1);
    if (c.after_lines < 0) wait_for_go();
    _exit(avi_close(*writer) ? 0 : 1);
}

// The child's progress lines come on `out`; a byte on `*go` lets it go on.
ChildProcess start_writer_child(const std::string& path, const KillCase& c, const Bytes& stored, int* go) {
    int report[2], resume[2];
    if (pipe(report) != 0 || pipe(resume) != 0) return {};
    ChildProcess child;
    child.pid = fork();
    if (child.pid == 0) {
        close(report[0]);
        close(resume[1]);
        write_in_child(path, c, stored, report[1], resume[0]);
    }
    close(report[1]);
    close(resume[0]);
    child.out = report[0];
    child.deadline = Clock::now() + child_deadline;
    *go = resume[1];
    return child;
}

int lines_in(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Reads standard output at most `chunk` bytes a millisecond, so that a run
// whose progress lines fill the pipe goes at the reader's pace: until
// `enough` says so, the output ends or the deadline passes.
template <typename Enough>
void read_at_pace(ChildProcess& child, size_t chunk_bytes, Enough enough) {
    std::vector<char> chunk(chunk_bytes);
    while (child.out >= 0 && !enough() && Clock::now() < child.deadline) {
        pollfd p{child.out, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        const ssize_t n = read(child.out, chunk.data(), chunk.size());
        if (n <= 0) {
            close(child.out);
            child.out = -1;
            break;
        }
        child.result.out.append(chunk.data(), size_t(n));
        std::this_thread::sleep_for(milliseconds(1));
    }
}

class AviKill : public testing::TestWithParam<KillCase> {};

TEST_P(AviKill, LeavesAFileThatClaimsNoFrameItLacksAndCountsTheFramesEndedBefore) {
    const KillCase& c = GetParam();
    if (c.writer == Writer::program && launched()) GTEST_SKIP() << "SIGKILL does not reach a program under a launcher";
    TempDir dir;
    const Clip clip = random_clip(c.width, c.height, c.frames, 41);
    write_clip(dir / "clip", clip);
    const Bytes stored =
        avi_stored_rows(model_frames(clip, c.width, c.height, c.width / 2, c.height / 2, c.frames), c.width);
    const std::string avi = dir / "out.avi";

    int go = -1;
    ChildProcess run = c.writer == Writer::program ? start_yuvrgb(conversion_args(dir / "clip", avi, c.width, c.height))
                                                   : start_writer_child(avi, c, stored, &go);
    ASSERT_GT(run.pid, 0);
    // The program's pace is the reader's: its pipe as small as a pipe gets, read slowly.
    const size_t pace = c.writer == Writer::program ? 256 : 65536;
    if (c.writer == Writer::program) fcntl(run.out, F_SETPIPE_SZ, 4096);
    read_at_pace(run, pace, [&] {
        return c.after_lines < 0 ? run.result.out.ends_with("closing\n") : lines_in(run.result.out) >= c.after_lines;
    });
    const int ended_before = c.after_lines < 0 ? c.frames : lines_in(run.result.out);
    const Clock::time_point moment = Clock::now() + c.then;
    read_at_pace(run, pace, [&] { return Clock::now() >= moment; });
    if (go >= 0) {
        EXPECT_EQ(write(go, "g", 1), 1);
        close(go);
    }
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    const ProcessResult r = finish(run);
    // The child may have finished first; a kill that came too late is a failure of the clip's length.
    ASSERT_EQ(r.signal, SIGKILL) << "the run ended before the kill: " << r.status;
    ASSERT_GE(ended_before, 1);

    const size_t frame_bytes = stored.size() / size_t(c.frames);
    const AviContents held = expect_truthful_avi(avi, stored, frame_bytes, AviEnding::killed);
    const int counted = int(held.strh.length);
    if (c.most_behind >= 0) {
        EXPECT_GE(counted + c.most_behind, ended_before) << "frames ended before, not counted";
    }
    EXPECT_EQ(held.dmlh_total_frames, held.strh.length);

    REQUIRE_PLAYER(ffmpeg_missing());
    std::map<std::string, std::string> probe = ffprobe_stream(avi);
    ASSERT_EQ(probe["error"], "");
    EXPECT_GE(std::stoi(probe["nb_read_frames"]), counted);
    REQUIRE_PLAYER(gstreamer_missing());
    const PlayerOutput shown = gstreamer_frames(avi, dir / "gstreamer.bgr");
    EXPECT_EQ(shown.status, 0) << shown.messages;
    EXPECT_GE(shown.bytes.size(), size_t(counted) * frame_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AviKill,
    testing::Values(
        // The first frames, most likely before the first update: headers that count none of them.
        KillCase{"EarlyInTheFirstPart", Writer::program, 8, 8, 40000, avi_part_limit, 1, milliseconds{0}, -1},
        // Well past several updates: every frame that had ended 1.5 s before is counted.
        KillCase{"MidRunFramesOfASecondAgoCounted", Writer::program, 8, 8, 40000, avi_part_limit, 1,
                 milliseconds{1500}, 0},
        // Parts of 5 frames of 64 KiB: frame 11 opens the third, and the kill comes as frame 12 is written.
        KillCase{"InTheThirdPart", Writer::small_parts, 148, 148, 200, 330000, 11, milliseconds{0}, 0},
        // 100000 small frames in one part: the kill comes as their indexes are written.
        KillCase{"AsTheFinishBegins", Writer::small_parts, 8, 8, 100000, avi_part_limit, -1, milliseconds{0}, 15},
        // The count not known: the super index room leaves the first part
        // one frame, then 5 a part, so frame 12 is written into the fourth.
        KillCase{"InTheFourthPartCountNotKnown", Writer::small_parts_uncounted, 148, 148, 200, 330000, 11,
                 milliseconds{0}, 0},
        KillCase{"AsTheFinishBeginsCountNotKnown", Writer::small_parts_uncounted, 8, 8, 100000, avi_part_limit, -1,
                 milliseconds{0}, 15}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A run whose progress reader stops reading waits in the write of a line,
// perhaps for ever; before such a line the headers are brought up to date.
// Killed during the stall, the file's headers count every frame it holds,
// though the run stalled long before its first update was due.
TEST(AviKill, DuringAStalledProgressLineTheHeadersCountEveryFrameWritten) {
    if (launched()) GTEST_SKIP() << "SIGKILL does not reach a program under a launcher";
    constexpr int w = 8, h = 8, frames = 40000;
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 43);
    write_clip(dir / "clip", clip);
    const Bytes stored = avi_stored_rows(model_frames(clip, w, h, w / 2, h / 2, frames), w);
    const std::string avi = dir / "out.avi";

    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", avi, w, h));
    fcntl(run.out, F_SETPIPE_SZ, 4096);
    ASSERT_TRUE(read_output(run, 1));
    // Read no further: within a few frames the pipe is full, and the run waits.
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    const ProcessResult r = finish(run);
    ASSERT_EQ(r.signal, SIGKILL) << "the run ended before the kill: " << r.status;

    const size_t frame_bytes = stored.size() / size_t(frames);
    const AviContents held = expect_truthful_avi(avi, stored, frame_bytes, AviEnding::killed);
    const size_t present = frames_present(held).size();
    EXPECT_GT(present, 0u);
    EXPECT_LT(present, size_t(frames));
    EXPECT_EQ(held.strh.length, present);
    EXPECT_EQ(held.dmlh_total_frames, present);
    EXPECT_EQ(held.avih.total_frames, present);
}

}  // namespace
