// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/random_bytes.h"

// What a finished child process left behind.
struct ProcessResult {
    int status = -1;  // exit status; -1 when it did not exit normally, -2 when killed at its deadline
    int signal = 0;   // the signal that ended it, 0 when it exited
    bool core_dumped = false;  // it left a core file as it ended
    std::string out;
    std::string err;
};

// How long a child may run before a test gives up on it: a player, emulator
// or run that stops answering is killed, and its test fails.
constexpr std::chrono::seconds child_deadline{120};

// A started child: its process id, the read ends of its output pipes (-1
// once ended, or where standard output went to a descriptor of the
// caller's), what it has printed so far and the time by which it must end.
struct ChildProcess {
    int pid = -1;
    int out = -1, err = -1;
    ProcessResult result;
    std::chrono::steady_clock::time_point deadline;
    bool line_feeds = false;  // CR LF comes back as LF (a launched Windows program)
};

// Starts argv[0] (looked up on PATH) with no standard input and piped
// outputs, or with standard output on `stdout_fd` where that is given. The
// child starts with the default action for the signals a test sends or
// provokes (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and none blocked, whatever the
// test runner ignores: a program started from a background job would
// otherwise inherit an ignored SIGINT.
ChildProcess start_process(const std::vector<std::string>& argv, int stdout_fd = -1,
                           std::chrono::seconds limit = child_deadline);

// Starts a copy of this process that runs `body` with the write end of a
// pipe, the child's standard output as finish() collects it, and ends with
// the status body returns: for work that must happen in a process of its
// own (under a file size limit, say), with the same deadline as any child.
ChildProcess start_forked(const std::function<int(int out_fd)>& body, std::chrono::seconds limit = child_deadline);

// Reads until standard output holds at least `bytes` bytes or both pipes have
// ended; false when the deadline passed first.
bool read_output(ChildProcess& child, size_t bytes);

// Stops reading standard output: a reader that goes away.
void close_output(ChildProcess& child);

// Drains both pipes and collects the ending; a child past its deadline is
// killed and gets status -2.
ProcessResult finish(ChildProcess& child);

// Runs argv[0] with the given arguments, no standard input, to its end or its deadline.
ProcessResult run_process(const std::vector<std::string>& argv, int stdout_fd = -1,
                          std::chrono::seconds limit = child_deadline);

// The converter under test: the built program, or $YUVRGB_PROGRAM, started
// through $YUVRGB_LAUNCHER when that is set (an emulator, say). A launched
// program's CR LF line ends come back as line feeds. Wine hands a Windows
// program its own name as a DOS path, so give YUVRGB_PROGRAM in that form
// (winepath -w) for the usage texts to match.
std::string program_path();
// The command line that starts the converter with `args`.
std::vector<std::string> yuvrgb_command(const std::vector<std::string>& args);
// A launched Windows program ends its lines with CR LF: turns them into LF.
std::string with_line_feeds(const std::string& text);
ChildProcess start_yuvrgb(const std::vector<std::string>& args, int stdout_fd = -1,
                          std::chrono::seconds limit = child_deadline);
ProcessResult run_yuvrgb(const std::vector<std::string>& args, int stdout_fd = -1,
                         std::chrono::seconds limit = child_deadline);
// The arguments of a conversion of `prefix` into `output`, frames of w x h.
std::vector<std::string> conversion_args(const std::string& prefix, const std::string& output, int w, int h);
// True when the converter runs through $YUVRGB_LAUNCHER (Wine, say), where
// POSIX signals, FIFOs and descriptor names do not reach it as they would.
bool launched();
// True when the converter under test is a Windows program (run under Wine),
// where device names such as NUL are the system's, and no flock lock exists.
// A Linux program under an emulator (qemu) is launched but not Windows.
bool windows_program();

// A fresh folder for one test, removed with everything in it at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

// The progress lines of the first `frames` frames of a run of `total` (of
// `frames` where no total is given).
std::string progress_lines(int64_t frames, int64_t total = -1);

// The one diagnostic line that a failed run leaves on standard error:
// "yuvrgb: <subject>: <reason>\n", with a reason of its own. The reasons are
// the system's texts, which differ between platforms.
bool is_diagnostic(const std::string& err, const std::string& subject);

// The usage text exactly as the program prints it for `program_name`.
std::string expected_usage(const std::string& program_name);

// Sets environment variables for one scope (the children started in it
// inherit them), and puts back what was there before: CI runs whole test
// suites with a conversion path chosen, say.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& settings);
    ScopedEnvironment(const std::string& name, const std::string& value) : ScopedEnvironment({{name, value}}) {}
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
