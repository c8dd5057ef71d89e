// SPDX-License-Identifier: BSD-2-Clause
// Runs stopped by SIGINT, SIGTERM, SIGHUP, SIGQUIT (Ctrl-\\) or SIGXCPU (a CPU
// time limit): the frame being written is
// finished, the output is finished for the frames it holds (an AVI file with
// its indexes and headers counting them, a raw file of whole frames), the
// run says so and ends as the signal would have ended it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <fstream>

#include "clip.h"
#include "frames_held.h"
#include "run/interrupt.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The run's standard output is a pipe that the test reads only once before
// the signal: the first block of progress lines shows the run in its frame
// loop, and while the test reads no further the run cannot get beyond the
// pipe's capacity in progress lines, far fewer than the clip's frames. So
// the signal always lands inside the loop.
constexpr int clip_w = 8, clip_h = 8, clip_frames = 20000;

struct InterruptCase {
    const char* name;
    int signal_number;
    const char* signal_name;
    const char* output;
};
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class Interrupt : public testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupt, FinishesTheOutputForTheFramesWrittenAndEndsByTheSignal) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    const InterruptCase& c = GetParam();
    TempDir dir;
    const Clip clip = random_clip(clip_w, clip_h, clip_frames, 21);
    write_clip(dir / "clip", clip);
    const std::string output = dir / c.output;

    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", output, clip_w, clip_h));
    ASSERT_TRUE(read_output(run, 1));
    ASSERT_EQ(kill(run.pid, c.signal_number), 0);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.signal, c.signal_number) << "status " << r.status;
    EXPECT_FALSE(r.core_dumped);

    const size_t message_at = r.out.rfind("Error. Interrupted");
    ASSERT_NE(message_at, std::string::npos) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    const int written = reported_frames(r.out.substr(0, message_at), clip_frames);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, clip_frames);
    const std::string n = std::to_string(written);
    EXPECT_EQ(r.out.substr(message_at), "Error. Interrupted after " + n + " of " + std::to_string(clip_frames) +
                                            " frames.\n");
    EXPECT_EQ(r.err, "yuvrgb: " + output + ": stopped by " + c.signal_name + " after " + n + " whole frames\n");

    expect_frames_held(output, clip, clip_w, clip_h, written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupt,
    testing::Values(InterruptCase{"AviBySigint", SIGINT, "SIGINT", "out.avi"},
                    InterruptCase{"AviBySigterm", SIGTERM, "SIGTERM", "out.avi"},
                    InterruptCase{"AviBySighup", SIGHUP, "SIGHUP", "out.avi"},
                    InterruptCase{"AviBySigquit", SIGQUIT, "SIGQUIT", "out.avi"},
                    InterruptCase{"AviBySigxcpu", SIGXCPU, "SIGXCPU", "out.avi"},
                    InterruptCase{"RawBySigint", SIGINT, "SIGINT", "out.rgb"},
                    InterruptCase{"RawBySigterm", SIGTERM, "SIGTERM", "out.rgb"},
                    InterruptCase{"RawBySighup", SIGHUP, "SIGHUP", "out.rgb"},
                    InterruptCase{"RawBySigquit", SIGQUIT, "SIGQUIT", "out.rgb"}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

// A signal ignored when the run starts (SIGINT in a background job of a
// non-interactive shell, SIGHUP under nohup) stays ignored: the run goes on
// to its end. The shell sets the disposition and execs the program.
TEST(Interrupt, ASignalIgnoredAtTheStartStaysIgnored) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    TempDir dir;
    const Clip clip = random_clip(clip_w, clip_h, clip_frames, 25);
    write_clip(dir / "clip", clip);
    for (const auto& [signal_number, name] : {std::pair{SIGINT, "INT"}, std::pair{SIGHUP, "HUP"}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> command = {"sh", "-c", std::string("trap '' ") + name + "; exec \"$0\" \"$@\""};
        for (const std::string& a : yuvrgb_command(conversion_args(dir / "clip", dir / "out.rgb", clip_w, clip_h))) {
            command.push_back(a);
        }
        ChildProcess run = start_process(command);
        ASSERT_TRUE(read_output(run, 1));
        ASSERT_EQ(kill(run.pid, signal_number), 0);
        const ProcessResult r = finish(run);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == progress_lines(clip_frames)) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "out.rgb").size(), size_t(3) * clip_w * clip_h * clip_frames);
    }
}

// Raw frames into a pipe as standard output, each larger than the pipe
// holds: the interrupt always comes while a frame is half written, and the
// run finishes that frame before it stops. Every message is on standard
// error, so the pipe carries whole frames only.
TEST(Interrupt, OnStandardOutputTheFrameBeingWrittenIsFinished) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    TempDir dir;
    constexpr int w = 192, h = 192, frames = 30;  // frames of 108 KiB
    const Clip clip = random_clip(w, h, frames, 23);
    write_clip(dir / "clip", clip);
    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", "/dev/stdout", w, h));
    ASSERT_TRUE(read_output(run, 1));
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.signal, SIGINT) << "status " << r.status;

    const size_t message_at = r.err.find("Error. Interrupted");
    ASSERT_NE(message_at, std::string::npos) << r.err;
    const int written = reported_frames(r.err.substr(0, message_at), frames);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, frames);
    const std::string n = std::to_string(written);
    EXPECT_EQ(r.err.substr(message_at), "Error. Interrupted after " + n + " of " + std::to_string(frames) +
                                            " frames.\nyuvrgb: /dev/stdout: stopped by SIGINT after " + n +
                                            " whole frames\n");
    const Bytes expected = model_frames(clip, w, h, w / 2, h / 2, written);
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == std::string(expected.begin(), expected.end()));
}

// Whether `signal_number` waits for the process to take it: its bit in the
// pending sets of /proc/<pid>/status.
bool signal_pending(pid_t pid, int signal_number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false;
    while (std::getline(status, line)) {
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            const uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
            pending = pending || (mask >> (signal_number - 1) & 1) != 0;
        }
    }
    return pending;
}

// Until the process has taken the signal (its handler runs or has run), or
// the deadline passed.
bool wait_until_taken(const ChildProcess& run, int signal_number) {
    while (signal_pending(run.pid, signal_number)) {
        if (std::chrono::steady_clock::now() > run.deadline) return false;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

bool wait_readable(int fd, const ChildProcess& run) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(run.deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) == 1;
}

// The run writes its first frame into a FIFO that the test does not read, so
// the frame cannot be finished: after the first SIGINT the run waits for the
// reader to finish the frame. A second one at once belongs to the same
// request and changes nothing; one that comes more than repeat_seconds after
// the first is a deliberate repeat and ends the run at once, by the signal,
// saying so and how many whole frames the output holds: none, as the first
// frame never got out.
TEST(Interrupt, ARepeatAfterTheFirstSecondsEndsTheRunAtOnce) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    if (!file_exists("/proc/self/status")) GTEST_SKIP() << "no /proc here to tell when a signal was taken";
    TempDir dir;
    constexpr int w = 512, h = 512;  // a frame of 768 KiB, far more than a pipe holds
    write_clip(dir / "clip", random_clip(w, h, 2, 31));
    const std::string fifo = dir / "out.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", fifo, w, h));
    ASSERT_TRUE(wait_readable(reader, run));
    char first_byte = 0;
    EXPECT_EQ(read(reader, &first_byte, 1), 1);
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    EXPECT_TRUE(wait_until_taken(run, SIGINT));
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    EXPECT_TRUE(wait_until_taken(run, SIGINT));
    const timespec past_the_window{repeat_seconds, 200000000};
    nanosleep(&past_the_window, nullptr);
    int status = 0;
    EXPECT_EQ(waitpid(run.pid, &status, WNOHANG), 0) << "the quick repeat ended the run";
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    const ProcessResult r = finish(run);
    close(reader);
    EXPECT_EQ(r.signal, SIGINT) << "status " << r.status;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "yuvrgb: " + fifo + ": interrupted again, stopped at once after 0 whole frames\n");
}

// A CPU time limit, as `prlimit --cpu` or `ulimit -t` sets it, ends the run
// as SIGTERM does: the system sends SIGXCPU once the run has used a second
// of CPU time, and again every second after; the output is finished for its
// whole frames, and the run ends by the signal without the core file that
// SIGXCPU would leave by default (the core-file limit is raised for the
// run, so that one would be written if the run let it).
TEST(Interrupt, ACpuTimeLimitEndsTheRunLikeSigtermWithoutACoreFile) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    TempDir dir;
    constexpr int w = 2, h = 2, frames = 400000;  // several seconds of CPU time, tiny files
    const Clip clip = random_clip(w, h, frames, 27);
    write_clip(dir / "clip", clip);
    const std::string output = dir / "out.avi";
    std::vector<std::string> command = {"sh", "-c",
                                        "ulimit -c unlimited 2>/dev/null; cd \"$1\" && shift && "
                                        "exec prlimit --cpu=1:60 \"$@\"",
                                        "sh", dir.path};
    for (const std::string& a : yuvrgb_command(conversion_args(dir / "clip", output, w, h))) command.push_back(a);
    const ProcessResult r = run_process(command);
    EXPECT_EQ(r.signal, SIGXCPU) << "status " << r.status << ": " << r.err;
    EXPECT_FALSE(r.core_dumped);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
    const size_t message_at = r.out.rfind("Error. Interrupted");
    ASSERT_NE(message_at, std::string::npos) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    const int written = reported_frames(r.out.substr(0, message_at), frames);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, frames);
    const std::string n = std::to_string(written);
    EXPECT_EQ(r.out.substr(message_at),
              "Error. Interrupted after " + n + " of " + std::to_string(frames) + " frames.\n");
    EXPECT_EQ(r.err, "yuvrgb: " + output + ": stopped by SIGXCPU after " + n + " whole frames\n");
    expect_frames_held(output, clip, w, h, written);
}

// The system repeats SIGXCPU every CPU second: one that comes more than
// repeat_seconds after the first is no deliberate repeat. The run, waiting
// for the reader of its FIFO to take its first frame, goes on and ends by
// SIGXCPU once the frame is finished.
TEST(Interrupt, ARepeatedCpuLimitSignalIsNoDeliberateRepeat) {
    if (launched()) GTEST_SKIP() << "POSIX signals do not reach a program that runs under a launcher";
    if (!file_exists("/proc/self/status")) GTEST_SKIP() << "no /proc here to tell when a signal was taken";
    TempDir dir;
    constexpr int w = 512, h = 512;  // a frame of 768 KiB, far more than a pipe holds
    const Clip clip = random_clip(w, h, 2, 33);
    write_clip(dir / "clip", clip);
    const std::string fifo = dir / "out.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", fifo, w, h));
    ASSERT_TRUE(wait_readable(reader, run));
    ASSERT_EQ(kill(run.pid, SIGXCPU), 0);
    EXPECT_TRUE(wait_until_taken(run, SIGXCPU));
    const timespec past_the_window{repeat_seconds, 200000000};
    nanosleep(&past_the_window, nullptr);
    ASSERT_EQ(kill(run.pid, SIGXCPU), 0);
    EXPECT_TRUE(wait_until_taken(run, SIGXCPU));
    int status = 0;
    EXPECT_EQ(waitpid(run.pid, &status, WNOHANG), 0) << "the repeated SIGXCPU ended the run";
    std::string frame;
    char chunk[65536];
    while (frame.size() < size_t(3) * w * h && wait_readable(reader, run)) {
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got <= 0) break;
        frame.append(chunk, size_t(got));
    }
    const ProcessResult r = finish(run);
    close(reader);
    EXPECT_EQ(r.signal, SIGXCPU) << "status " << r.status;
    EXPECT_EQ(frame.size(), size_t(3) * w * h);
    EXPECT_EQ(r.err, "yuvrgb: " + fifo + ": stopped by SIGXCPU after 1 whole frames\n");
}

}  // namespace
