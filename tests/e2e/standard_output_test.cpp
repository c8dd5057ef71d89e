// SPDX-License-Identifier: BSD-2-Clause
// The program's own standard output as the output, under any of its names:
// the frames go through it and every message of the run to standard error.
// And outputs that an AVI file cannot be written to, since it must seek back
// to finish its headers: pipes, FIFOs, sockets, files opened for appending.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "clip.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes precious = {'k', 'e', 'e', 'p'};
const char avi_refused[] = "Error when opening the output file.\n";

#define SKIP_UNDER_LAUNCHER()                                                                               \
    do {                                                                                                    \
        if (launched()) GTEST_SKIP() << "descriptor names, FIFOs and sockets are POSIX; not under a launcher"; \
    } while (0)

// A descriptor of the test's for a child's standard output, closed at the end.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Runs the program with its standard output on `file`, opened with `flags`
// and, for `at_end`, placed at the file's end as a shell that wrote to it
// first leaves it.
ProcessResult run_with_stdout_on(const std::string& file, int flags, const std::vector<std::string>& args,
                                 bool at_end = false) {
    const Descriptor out(open(file.c_str(), flags));
    if (out.fd < 0 || (at_end && lseek(out.fd, 0, SEEK_END) < 0)) {
        ADD_FAILURE() << "cannot open " << file;
        return {};
    }
    return run_yuvrgb(args, out.fd);
}

// A failure whose every message goes to standard error: the run's message,
// then why, naming the output.
void expect_failure_on_stderr(const ProcessResult& r, const std::string& message, const std::string& output) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.err.starts_with(message)) << r.err;
    EXPECT_TRUE(is_diagnostic(r.err.substr(message.size()), output)) << r.err;
}

struct Fixture {
    static constexpr int w = 6, h = 4, frames = 3;
    TempDir dir;
    Clip clip = random_clip(w, h, frames, 41);
    std::string prefix = dir / "clip";
    Fixture() { write_clip(prefix, clip); }
    Bytes converted() const { return model_frames(clip, w, h, w / 2, h / 2, frames); }
    std::vector<std::string> args(const std::string& output) const { return conversion_args(prefix, output, w, h); }
};

TEST(StandardOutput, RawFramesIntoAPipeUnderEachOfItsNames) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    ASSERT_EQ(symlink("/dev/stdout", (f.dir / "frames.rgb").c_str()), 0);
    const Bytes frames = f.converted();
    for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"), f.dir / "frames.rgb"}) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_yuvrgb(f.args(name));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == std::string(frames.begin(), frames.end())) << r.out.size() << " bytes";
        EXPECT_EQ(r.err, progress_lines(Fixture::frames));
    }
}

// `yuvrgb -o out.rgb > out.rgb` and the like: the frames go through standard
// output itself, and no message ends up among them.
// (Under Wine, /dev/stdout names the standard output of the Wine server,
// which opens the files.)
TEST(StandardOutput, RawFramesIntoTheFileItIsRedirectedTo) {
    Fixture f;
    const std::string file = f.dir / "out.rgb";
    write_file(file, {});
    ASSERT_EQ(link(file.c_str(), (f.dir / "hard.rgb").c_str()), 0);
    std::vector<std::string> names = {file, f.dir / "hard.rgb"};
    if (!launched()) names.push_back("/dev/stdout");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_with_stdout_on(file, O_WRONLY | O_TRUNC, f.args(name));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, progress_lines(Fixture::frames));
        EXPECT_EQ(read_file(file), f.converted());
    }
}

TEST(StandardOutput, AviIntoTheFileItIsRedirectedTo) {
    Fixture f;
    const std::string file = f.dir / "out.avi";
    write_file(file, precious);
    ASSERT_EQ(symlink("/dev/stdout", (f.dir / "stdout.avi").c_str()), 0);
    std::vector<std::string> names = {file};
    if (!launched()) names.push_back(f.dir / "stdout.avi");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_with_stdout_on(file, O_WRONLY | O_TRUNC, f.args(name));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, progress_lines(Fixture::frames));
        const AviContents avi = expect_truthful_avi(file, avi_stored_rows(f.converted(), Fixture::w),
                                                    avi_stored_row_bytes(Fixture::w) * Fixture::h, AviEnding::finished);
        EXPECT_EQ(avi.strh.length, uint32_t(Fixture::frames));
    }
}

// `yuvrgb -o /dev/stdout >> frames.rgb`: the frames follow what the file
// held. When the file may not grow beyond the earlier bytes and two and a
// half frames, the run fails and the file keeps the earlier bytes and two
// whole frames: the cut back to whole frames counts from where the frames
// began, the end of the file, not from the position the descriptor had.
// (Under Wine, named by the file, and without the size limit, which a Windows
// program does not meet as a Linux one does.)
TEST(StandardOutput, RawFramesAppendedToTheFileItIsRedirectedTo) {
    Fixture f;
    const std::string file = f.dir / "out.rgb";
    const Bytes earlier = random_bytes(1000, 7);
    const Bytes frames = f.converted();
    const size_t frame_bytes = frames.size() / Fixture::frames;
    std::vector<bool> limits = {false};
    if (!launched()) limits.push_back(true);
    for (const bool limited : limits) {
        SCOPED_TRACE(limited ? "limited" : "unlimited");
        write_file(file, earlier);
        ProcessResult r;
        {
            const Descriptor out(open(file.c_str(), O_WRONLY | O_APPEND));
            ASSERT_GE(out.fd, 0);
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(earlier.size() + 5 * frame_bytes / 2), saved.rlim_max};
            if (limited) setrlimit(RLIMIT_FSIZE, &limit);
            r = run_yuvrgb(f.args(launched() ? file : "/dev/stdout"), out.fd);
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, saved_handler);
        }
        Bytes expected = earlier;
        expected.insert(expected.end(), frames.begin(), frames.begin() + (limited ? 2 : Fixture::frames) * frame_bytes);
        if (limited) {
            expect_failure_on_stderr(r, "Frame 1 / 3\nFrame 2 / 3\nError. fwrite failed.\n",
                                     "/dev/stdout");
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, progress_lines(Fixture::frames));
        }
        const Bytes held = read_file(file);
        EXPECT_EQ(held.size(), expected.size());
        EXPECT_TRUE(held == expected);
    }
}

// A reader that stops reading ends the run as it ends any filter: by SIGPIPE,
// with only the progress lines of the frames written so far.
TEST(StandardOutput, AReaderThatGoesAwayEndsTheRunBySigpipe) {
    SKIP_UNDER_LAUNCHER();
    TempDir dir;
    constexpr int w = 64, h = 64, frames = 200;  // 2.4 MB of frames, far more than a pipe holds
    write_clip(dir / "clip", random_clip(w, h, frames, 43));
    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", "/dev/stdout", w, h));
    ASSERT_TRUE(read_output(run, 1));
    close_output(run);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.signal, SIGPIPE) << "status " << r.status << ", " << r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 200));
    const int written = reported_frames(r.err, frames);
    EXPECT_GE(written, 0) << r.err;
    EXPECT_LT(written, frames);
}

// Started with standard input and output closed (`>&- <&-`): the null
// device takes their places before anything is opened, so no plane or output
// becomes descriptor 1 and gets the progress lines; a name of standard
// output is then refused at the open of either kind: a raw output as a
// closed descriptor, an AVI file as the device that stands in for it.
TEST(StandardOutput, ClosedAtTheStartNoFileTakesItsPlace) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const auto run_closed = [&](const std::string& output) {
        std::vector<std::string> command = {"sh", "-c", "exec \"$0\" \"$@\" >&- <&-"};
        for (const std::string& a : yuvrgb_command(f.args(output))) command.push_back(a);
        return run_process(command);
    };
    const Bytes y_plane = read_file(f.prefix + ".y");
    const ProcessResult to_file = run_closed(f.dir / "out.rgb");
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(read_file(f.dir / "out.rgb"), f.converted());

    const std::string avi_name = f.dir / "stdout.avi";
    ASSERT_EQ(symlink("/dev/stdout", avi_name.c_str()), 0);
    for (const std::string& name : {std::string("/dev/stdout"), avi_name}) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_closed(name);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(is_diagnostic(r.err, name)) << r.err;
        if (!name.ends_with(".avi")) {
            EXPECT_NE(r.err.find(std::strerror(EBADF)), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(read_file(f.prefix + ".y"), y_plane);
}

// --- Messages that would land among the frames or in an input ---

// The program as a shell starts it with `redirections` (on the exec line, so
// that they apply to the program alone): `2>>out.rgb`, `1<>clip.u`, ...
ProcessResult run_redirected(const std::vector<std::string>& args, const std::string& redirections) {
    std::vector<std::string> command = {"sh", "-c", "exec \"$0\" \"$@\" " + redirections};
    for (const std::string& a : yuvrgb_command(args)) command.push_back(a);
    return run_process(command);
}

// Standard error that is the output file (`-o out.rgb 2>>out.rgb`, or the
// output named /dev/stderr): refused before the output is touched, with the
// open's message on standard output and no reason line, which would land in
// the file. The file keeps what it held; with standard output on a full
// device the message is lost too, and the run still fails.
TEST(StandardError, ThatIsTheOutputFileIsRefusedAndTheFileKept) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const struct {
        const char* output;  // in the fixture's folder, or a name of standard error
        const char* file;    // standard error's file, in the fixture's folder
        const char* more;    // further redirections
        const char* message;
    } cases[] = {
        {"out.rgb", "out.rgb", "", "Error. Output file could not be opened.\n"},
        {"out.avi", "out.avi", "", avi_refused},
        {"/dev/stderr", "out.rgb", "", "Error. Output file could not be opened.\n"},
        {"out.rgb", "out.rgb", ">/dev/full", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.more);
        const std::string file = f.dir / c.file;
        write_file(file, precious);
        const std::string output = c.output[0] == '/' ? std::string(c.output) : f.dir / c.output;
        const ProcessResult r = run_redirected(f.args(output), "2>>'" + file + "' " + c.more);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(read_file(file), precious);
    }
}

// `-o /dev/stdout ... 2>&1 | wc -c`, and the same into a file: standard error
// where the frames go. Refused before any frame: the shared stream holds the
// open's message and the reason, and no frame byte.
TEST(StandardError, ThatGoesWhereTheFramesGoIsRefusedBeforeAnyFrame) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const char opened[] = "Error. Output file could not be opened.\n";
    const ProcessResult piped = run_redirected(f.args("/dev/stdout"), "2>&1");
    EXPECT_EQ(piped.status, 1);
    ASSERT_TRUE(piped.out.starts_with(opened)) << piped.out.substr(0, 200);
    EXPECT_TRUE(is_diagnostic(piped.out.substr(sizeof opened - 1), "/dev/stdout")) << piped.out.substr(0, 200);

    const std::string file = f.dir / "out.rgb";
    const ProcessResult into_file = run_redirected(f.args(file), ">'" + file + "' 2>&1");
    EXPECT_EQ(into_file.status, 1);
    const Bytes held = read_file(file);
    const std::string text(held.begin(), held.end());
    ASSERT_TRUE(text.starts_with(opened)) << text.substr(0, 200);
    EXPECT_TRUE(is_diagnostic(text.substr(sizeof opened - 1), file)) << text.substr(0, 200);
}

// The null device and terminals are never the same file as anything: the
// messages and the frames that go there do not mix.
TEST(StandardError, OnTheNullDeviceBesideTheOutputIsNoConflict) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const ProcessResult both_null = run_redirected(f.args("/dev/null"), "2>/dev/null");
    EXPECT_EQ(both_null.status, 0);
    EXPECT_EQ(both_null.out, progress_lines(Fixture::frames));
    const ProcessResult all_null = run_redirected(f.args("/dev/stdout"), ">/dev/null 2>&1");
    EXPECT_EQ(all_null.status, 0);
    EXPECT_EQ(all_null.out, "");
    EXPECT_EQ(all_null.err, "");
}

// `yuvrgb -i a -o x.rgb ... 1<>a.u`: the progress lines would overwrite the
// plane. Refused before anything is written to it, on standard error only.
TEST(StandardOutput, ThatIsOneOfTheInputsIsRefusedAndTheInputsKept) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const char refused[] = "Error. Standard output is one of the input files.\n";
    for (const char* plane : {"y", "u", "v"}) {
        SCOPED_TRACE(plane);
        const Bytes before = read_file(f.prefix + "." + plane);
        const ProcessResult r = run_redirected(f.args(f.dir / "out.rgb"), "1<>'" + f.prefix + "." + plane + "'");
        EXPECT_EQ(r.status, 1);
        ASSERT_TRUE(r.err.starts_with(refused)) << r.err;
        EXPECT_TRUE(is_diagnostic(r.err.substr(sizeof refused - 1), "standard output")) << r.err;
        EXPECT_EQ(read_file(f.prefix + "." + plane), before);
        EXPECT_FALSE(file_exists(f.dir / "out.rgb"));
    }
}

// A parent that ignores SIGPIPE (`trap '' PIPE`) wants write errors: a
// reader that goes away is then a failed write like any other, status 1 with
// its message and reason, and no SIGPIPE.
TEST(StandardOutput, AReaderGoneWithSigpipeIgnoredIsAFailedWrite) {
    SKIP_UNDER_LAUNCHER();
    TempDir dir;
    constexpr int w = 64, h = 64, frames = 200;  // 2.4 MB of frames, far more than a pipe holds
    write_clip(dir / "clip", random_clip(w, h, frames, 47));
    std::vector<std::string> command = {"sh", "-c", "trap '' PIPE; exec \"$0\" \"$@\""};
    for (const std::string& a : yuvrgb_command(conversion_args(dir / "clip", "/dev/stdout", w, h))) {
        command.push_back(a);
    }
    ChildProcess run = start_process(command);
    ASSERT_TRUE(read_output(run, 1));
    close_output(run);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    const std::string failed =
        "Error. fwrite failed.\nyuvrgb: /dev/stdout: " + std::string(std::strerror(EPIPE)) + "\n";
    ASSERT_TRUE(r.err.ends_with(failed)) << r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 200));
    EXPECT_GE(reported_frames(r.err.substr(0, r.err.size() - failed.size()), frames), 0);
}

// --- An AVI file needs an output it can seek back in ---

// Refused before the open, which would wait for a reader, and so before a
// byte could go down the FIFO: its reader sees the end at once.
TEST(AviOutput, IntoAFifoIsRefusedBeforeItIsOpened) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const std::string fifo = f.dir / "fifo.avi";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const ProcessResult unread = run_yuvrgb(f.args(fifo));
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.out, avi_refused);
    EXPECT_TRUE(is_diagnostic(unread.err, fifo)) << unread.err;

    const Descriptor reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(reader.fd, 0);
    const ProcessResult r = run_yuvrgb(f.args(fifo));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, avi_refused);
    EXPECT_TRUE(is_diagnostic(r.err, fifo)) << r.err;
    char byte = 0;
    EXPECT_EQ(read(reader.fd, &byte, 1), 0) << "the FIFO got bytes";
}

TEST(AviOutput, OntoASocketIsRefused) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const std::string path = f.dir / "sock.avi";
    const Descriptor sock(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(sock.fd, 1), 0);
    const ProcessResult r = run_yuvrgb(f.args(path));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, avi_refused);
    EXPECT_TRUE(is_diagnostic(r.err, path)) << r.err;
}

// Standard output on a pipe, reached by a name that chooses AVI mode: every
// message on standard error, and not a byte down the pipe.
TEST(AviOutput, ToStandardOutputOnAPipeIsRefused) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const std::string name = f.dir / "stdout.avi";
    ASSERT_EQ(symlink("/dev/stdout", name.c_str()), 0);
    expect_failure_on_stderr(run_yuvrgb(f.args(name)), avi_refused, name);
}

// `yuvrgb -o out.avi >> out.avi`: every write would land at the end.
TEST(AviOutput, ToAStandardOutputOpenedForAppendingIsRefusedAndTheFileKept) {
    SKIP_UNDER_LAUNCHER();
    Fixture f;
    const std::string file = f.dir / "out.avi";
    write_file(file, precious);
    const ProcessResult r = run_with_stdout_on(file, O_WRONLY | O_APPEND, f.args(file));
    expect_failure_on_stderr(r, avi_refused, file);
    EXPECT_EQ(read_file(file), precious);
}

// A shell that wrote before the run leaves standard output past the file's
// start, where the offsets of an AVI file's headers would not hold.
TEST(AviOutput, ToAStandardOutputPastTheStartOfItsFileIsRefusedAndTheFileKept) {
    Fixture f;
    const std::string file = f.dir / "out.avi";
    write_file(file, precious);
    const ProcessResult r = run_with_stdout_on(file, O_WRONLY, f.args(file), true);
    expect_failure_on_stderr(r, avi_refused, file);
    EXPECT_NE(r.err.find("byte " + std::to_string(precious.size())), std::string::npos) << r.err;
    EXPECT_EQ(read_file(file), precious);
}

}  // namespace
