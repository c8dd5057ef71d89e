// SPDX-License-Identifier: BSD-2-Clause
// How runs end when users end them, with the tools they end them with:
// `timeout`, `kill` twice, a kill of the whole process group, Ctrl-C on a
// terminal where the run feeds a pipeline, an output whose open waits, and
// messages that cannot be written. Each ending leaves an output finished for
// its whole frames, says so, and ends the way that the ending asks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "clip.h"
#include "frames_held.h"
#include "support/test_support.h"

namespace {

// Far more progress lines than a pipe holds: a run whose lines are not read
// on cannot get to its end.
constexpr int clip_w = 8, clip_h = 8, clip_frames = 20000;

struct Paths {
    std::string prefix, output;
};

// What a case leaves on standard output: the progress lines and the
// interrupt message; or nothing the test sees (it went to a pipeline or a
// device).
enum class Shown { progress_and_message, elsewhere };

struct EndingCase {
    const char* name;
    const char* output;  // in the test's folder; "fifo" is made a FIFO
    ProcessResult (*end)(const Paths&);
    int signal;  // the signal that ends the run, 0 for a status
    int status;
    Shown shown;
    // Standard error exactly: {OUT} stands for the output's path, {N} for the
    // frame count, and {K} for the whole frames that the output holds.
    const char* err;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

void pause_ms(long ms) {
    const timespec pause{ms / 1000, ms % 1000 * 1000000};
    nanosleep(&pause, nullptr);
}

// Reads standard output a little at a time, so that the run goes on but
// cannot finish for seconds, until it ends (or its deadline passes).
ProcessResult finish_slowly(ChildProcess& run) {
    char bytes[64];
    pollfd ready{run.out, POLLIN, 0};
    while (std::chrono::steady_clock::now() < run.deadline) {
        if (poll(&ready, 1, 100) == 0) continue;
        const ssize_t n = read(run.out, bytes, sizeof bytes);
        if (n <= 0) break;
        run.result.out.append(bytes, static_cast<size_t>(n));
        pause_ms(1);
    }
    return finish(run);
}

std::vector<std::string> under_timeout(const std::string& seconds, const std::vector<std::string>& args) {
    std::vector<std::string> command = {"timeout", "--preserve-status", seconds};
    for (const std::string& a : yuvrgb_command(args)) command.push_back(a);
    return command;
}

// `timeout` sends SIGTERM to the run and then to its whole process group, so
// the run gets two. With --preserve-status it reports a run ended by a
// signal as a shell does, 128 plus the signal.
ProcessResult by_timeout(const Paths& s) {
    ChildProcess run = start_process(under_timeout("1", conversion_args(s.prefix, s.output, clip_w, clip_h)));
    return finish_slowly(run);
}

ProcessResult by_kill_twice(const Paths& s) {
    ChildProcess run = start_yuvrgb(conversion_args(s.prefix, s.output, clip_w, clip_h));
    if (!read_output(run, 1)) return finish(run);
    kill(run.pid, SIGTERM);
    kill(run.pid, SIGTERM);
    return finish(run);
}

// Until the pipe holds all but the last block of its capacity, where a run
// writing into it must wait for its reader; false when the deadline passed.
bool wait_until_full(int pipe_end, const ChildProcess& run) {
    const int capacity = fcntl(pipe_end, F_GETPIPE_SZ);
    int held = 0;
    while (ioctl(pipe_end, FIONREAD, &held) == 0 && held < capacity - 4096) {
        if (std::chrono::steady_clock::now() > run.deadline) return false;
        pause_ms(1);
    }
    return true;
}

// The run as the first command of a pipeline on a terminal of its own: a
// session whose foreground process group is the run and its reader, which
// reads nothing (a reader that dies of the same Ctrl-C). Once the pipe is
// full, so that the run waits in the middle of its frames, `end` is given the
// terminal and the process group.
ProcessResult in_terminal_pipeline(const Paths& s, void (*end)(int terminal, pid_t group)) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string tty = ptsname(terminal);
    int lines[2], err[2];
    if (pipe(lines) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const std::vector<std::string> program = yuvrgb_command(conversion_args(s.prefix, s.output, clip_w, clip_h));
    const pid_t pid = fork();
    if (pid == 0) {
        // The leader of a new session, whose terminal it opens: that makes it
        // the session's controlling terminal and this group its foreground.
        setsid();
        const int slave = open(tty.c_str(), O_RDWR);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
        const int reader_in = fork() == 0 ? lines[0] : -1;
        dup2(reader_in >= 0 ? reader_in : slave, 0);
        dup2(reader_in >= 0 ? slave : lines[1], 1);
        dup2(reader_in >= 0 ? slave : err[1], 2);
        for (int fd : {lines[0], lines[1], err[0], err[1], slave, terminal}) close(fd);
        if (reader_in >= 0) {
            execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& a : program) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(lines[1]);
    close(err[1]);
    ChildProcess run;
    run.pid = pid;
    run.err = err[0];
    run.deadline = std::chrono::steady_clock::now() + child_deadline;
    const bool full = wait_until_full(lines[0], run);
    close(lines[0]);  // the reader's is now the only read end
    EXPECT_TRUE(full) << "the run did not fill its pipe";
    if (full) end(terminal, pid);
    const ProcessResult r = finish(run);
    kill(-pid, SIGKILL);  // a reader left behind by a failed case
    close(terminal);
    return r;
}

ProcessResult by_ctrl_c_in_pipeline(const Paths& s) {
    return in_terminal_pipeline(s, [](int terminal, pid_t) { EXPECT_EQ(write(terminal, "\x03", 1), 1); });
}

ProcessResult by_group_kill_of_pipeline(const Paths& s) {
    return in_terminal_pipeline(s, [](int, pid_t group) { EXPECT_EQ(kill(-group, SIGTERM), 0); });
}

// A raw output into a FIFO that nobody reads: the open waits for a reader.
ProcessResult by_timeout_while_opening(const Paths& s) {
    ChildProcess run = start_process(under_timeout("1", conversion_args(s.prefix, s.output, clip_w, clip_h)));
    return finish(run);
}

ProcessResult with_messages_to_a_full_device(const Paths& s) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        ADD_FAILURE() << "no /dev/full";
        return {};
    }
    const ProcessResult r = run_yuvrgb(conversion_args(s.prefix, s.output, clip_w, clip_h), full);
    close(full);
    return r;
}

ProcessResult with_message_reader_gone(const Paths& s) {
    ChildProcess run = start_yuvrgb(conversion_args(s.prefix, s.output, clip_w, clip_h));
    if (read_output(run, 1)) close_output(run);
    return finish(run);
}

const char interrupted_by_sigterm[] = "yuvrgb: {OUT}: stopped by SIGTERM after {K} whole frames\n";
const char interrupted_by_sigint[] = "yuvrgb: {OUT}: stopped by SIGINT after {K} whole frames\n";

class Ending : public testing::TestWithParam<EndingCase> {};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The whole frames that `err` gives where `pattern` has {K}, or 0 where it
// has none; -1 where `err` does not fit the pattern.
int frames_told(const std::string& err, const std::string& pattern) {
    const size_t k = pattern.find("{K}");
    if (k == std::string::npos) return err == pattern ? 0 : -1;
    const std::string head = pattern.substr(0, k), tail = pattern.substr(k + 3);
    if (err.size() <= head.size() + tail.size() || !err.starts_with(head) || !err.ends_with(tail)) return -1;
    const std::string digits = err.substr(head.size(), err.size() - head.size() - tail.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
    return std::stoi(digits);
}

// The clip as a YUV4MPEG2 stream, each frame's planes after its FRAME line.
std::vector<uint8_t> y4m_stream(const Clip& clip, int w, int h) {
    const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1\n";
    std::vector<uint8_t> stream(header.begin(), header.end());
    const size_t luma = size_t(w) * h, chroma = luma / 4;
    for (size_t k = 0; k * luma < clip.y.size(); ++k) {
        for (const char c : std::string("FRAME\n")) stream.push_back(uint8_t(c));
        stream.insert(stream.end(), clip.y.begin() + k * luma, clip.y.begin() + (k + 1) * luma);
        stream.insert(stream.end(), clip.u.begin() + k * chroma, clip.u.begin() + (k + 1) * chroma);
        stream.insert(stream.end(), clip.v.begin() + k * chroma, clip.v.begin() + (k + 1) * chroma);
    }
    return stream;
}

// Writes `bytes` into the FIFO once a reader has opened it, until all are
// written or the reader went away (SIGPIPE is ignored); gives up at the
// deadline where no reader comes.
std::thread feed_fifo(const std::string& fifo, std::vector<uint8_t> bytes) {
    return std::thread([fifo, bytes = std::move(bytes)] {
        const auto deadline = std::chrono::steady_clock::now() + child_deadline;
        int fd = -1;
        while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline) {
            pause_ms(5);
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);  // blocking writes from here on
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        close(fd);
    });
}

// Each case from the plane files, and from the same frames as a stream
// through a FIFO, which is not counted ahead: its lines and messages say
// "k frames" where a counted run says "k of n frames".
void expect_ending(const EndingCase& c, bool streamed) {
    TempDir dir;
    const Clip clip = random_clip(clip_w, clip_h, clip_frames, 61);
    const Paths s{streamed ? dir / "stream.y4m" : dir / "clip", dir / c.output};
    write_clip(dir / "clip", clip);
    std::thread feeder;
    if (streamed) {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(mkfifo(s.prefix.c_str(), 0644), 0);
        feeder = feed_fifo(s.prefix, y4m_stream(clip, clip_w, clip_h));
    }
    const bool fifo = std::string(c.output) == "fifo";
    if (fifo) {
        ASSERT_EQ(mkfifo(s.output.c_str(), 0644), 0);
    }

    const ProcessResult r = c.end(s);
    if (feeder.joinable()) feeder.join();
    if (c.signal != 0) {
        // Through timeout, a signal shows as a shell shows it.
        EXPECT_TRUE(r.signal == c.signal || r.status == 128 + c.signal) << "signal " << r.signal << ", status " << r.status;
    } else {
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status);
    }
    const std::string of_n = streamed ? "" : " of " + std::to_string(clip_frames);
    const int written = frames_told(r.err, replaced(replaced(c.err, "{OUT}", s.output), " of {N}", of_n));
    ASSERT_GE(written, 0) << r.err;
    EXPECT_LT(written, clip_frames);
    if (c.shown == Shown::progress_and_message) {
        const size_t message_at = r.out.rfind("Error. Interrupted");
        ASSERT_NE(message_at, std::string::npos) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
        EXPECT_EQ(reported_frames(r.out.substr(0, message_at), streamed ? -1 : clip_frames), written);
        EXPECT_EQ(r.out.substr(message_at), "Error. Interrupted after " + std::to_string(written) + of_n + " frames.\n");
    }
    if (!fifo) expect_frames_held(s.output, clip, clip_w, clip_h, written);
}

TEST_P(Ending, LeavesWholeFramesSaysSoAndEndsAsAsked) {
    if (launched()) GTEST_SKIP() << "POSIX signals, terminals and FIFOs do not reach a program under a launcher";
    expect_ending(GetParam(), false);
}

TEST_P(Ending, FromAStreamLeavesWholeFramesSaysSoAndEndsAsAsked) {
    if (launched()) GTEST_SKIP() << "POSIX signals, terminals and FIFOs do not reach a program under a launcher";
    expect_ending(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ending,
    testing::Values(
        EndingCase{"TimeoutAvi", "out.avi", by_timeout, SIGTERM, 0, Shown::progress_and_message, interrupted_by_sigterm},
        EndingCase{"TimeoutRaw", "out.rgb", by_timeout, SIGTERM, 0, Shown::progress_and_message, interrupted_by_sigterm},
        EndingCase{"KillTwiceAvi", "out.avi", by_kill_twice, SIGTERM, 0, Shown::progress_and_message,
                   interrupted_by_sigterm},
        EndingCase{"CtrlCInAPipelineAvi", "out.avi", by_ctrl_c_in_pipeline, SIGINT, 0, Shown::elsewhere,
                   interrupted_by_sigint},
        EndingCase{"CtrlCInAPipelineRaw", "out.rgb", by_ctrl_c_in_pipeline, SIGINT, 0, Shown::elsewhere,
                   interrupted_by_sigint},
        EndingCase{"GroupKillOfAPipelineAvi", "out.avi", by_group_kill_of_pipeline, SIGTERM, 0, Shown::elsewhere,
                   interrupted_by_sigterm},
        EndingCase{"TimeoutWhileTheOpenWaitsForAReader", "fifo", by_timeout_while_opening, SIGTERM, 0,
                   Shown::progress_and_message, "yuvrgb: {OUT}: stopped by SIGTERM while waiting for it to open\n"},
        EndingCase{"MessagesToAFullDeviceAvi", "out.avi", with_messages_to_a_full_device, 0, 1, Shown::elsewhere,
                   "yuvrgb: standard output: No space left on device; stopped after {K} of {N} frames\n"},
        EndingCase{"MessagesToAFullDeviceRaw", "out.rgb", with_messages_to_a_full_device, 0, 1, Shown::elsewhere,
                   "yuvrgb: standard output: No space left on device; stopped after {K} of {N} frames\n"},
        EndingCase{"MessageReaderGoneAvi", "out.avi", with_message_reader_gone, 0, 1, Shown::elsewhere,
                   "yuvrgb: standard output: Broken pipe; stopped after {K} of {N} frames\n"}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Progress lines into a pipe leave as they are printed for frames of
// 352x288: the line of the first frame is there while the run waits in the
// middle of the second, a raw frame into a FIFO that the test reads only
// frame by frame (a pipe holds less than a frame).
TEST(ProgressLines, LeaveAsTheyArePrintedWhileTheRunGoesOn) {
    if (launched()) GTEST_SKIP() << "FIFOs are POSIX; not under a launcher";
    constexpr int w = 352, h = 288, frames = 3;
    constexpr size_t frame_bytes = size_t(3) * w * h;
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 67);
    write_clip(dir / "clip", clip);
    const std::string fifo = dir / "frames.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", fifo, w, h), -1, std::chrono::seconds(20));

    std::string frames_read;
    const auto read_frames_until = [&](size_t bytes) {
        char chunk[65536];
        pollfd ready{reader, POLLIN, 0};
        while (frames_read.size() < bytes && std::chrono::steady_clock::now() < run.deadline) {
            if (poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = read(reader, chunk, std::min(sizeof chunk, bytes - frames_read.size()));
            if (n > 0) frames_read.append(chunk, static_cast<size_t>(n));
        }
    };
    read_frames_until(frame_bytes);
    EXPECT_TRUE(read_output(run, 12)) << "no progress line while the run waits";
    EXPECT_EQ(run.result.out, "Frame 1 / 3\n");
    read_frames_until(frames * frame_bytes);
    const ProcessResult r = finish(run);
    close(reader);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress_lines(frames));
    const std::vector<uint8_t> expected = model_frames(clip, w, h, w / 2, h / 2, frames);
    EXPECT_TRUE(frames_read == std::string(expected.begin(), expected.end())) << frames_read.size() << " bytes";
}

// A raw output into a FIFO whose reader goes away is a failed write like
// any other: no SIGPIPE cuts the run short, which ends with the write's
// message and status 1 (only a standard output that is the output ends by
// SIGPIPE, as a filter does).
TEST(ReaderGone, OfARawOutputNamedAsAFifoIsAFailedWrite) {
    if (launched()) GTEST_SKIP() << "FIFOs are POSIX; not under a launcher";
    TempDir dir;
    write_clip(dir / "clip", random_clip(clip_w, clip_h, clip_frames, 71));
    const std::string fifo = dir / "frames.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", fifo, clip_w, clip_h));
    pollfd frames{reader, POLLIN, 0};
    char first_byte = 0;
    EXPECT_EQ(poll(&frames, 1, 60000), 1) << "no frames came";
    EXPECT_EQ(read(reader, &first_byte, 1), 1);
    close(reader);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    const std::string failed = "Error. fwrite failed.\n";
    ASSERT_TRUE(r.out.ends_with(failed)) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    EXPECT_GE(reported_frames(r.out.substr(0, r.out.size() - failed.size()), clip_frames), 0);
    EXPECT_EQ(r.err, "yuvrgb: " + fifo + ": " + std::strerror(EPIPE) + "\n");
}

}  // namespace
