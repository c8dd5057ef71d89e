#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/random_bytes.h"

// What a finished child process left behind.
struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// Status and signal from what waitpid reported.
void set_ending(ProcessResult& result, int wait_status);

// A started child: its process id and the read ends of its output pipes
// (out is -1 where standard output went to a descriptor of the caller's).
struct ChildProcess {
    int pid = -1;
    int out = -1;
    int err = -1;
};

// Starts argv[0] (looked up on PATH) with no standard input and piped
// outputs, or with standard output on `stdout_fd` where that is given. The
// child starts with the default action for the signals a test sends or
// provokes (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and none blocked, whatever the
// test runner ignores: a program started from a background job would
// otherwise inherit an ignored SIGINT.
ChildProcess start_process(const std::vector<std::string>& argv, int stdout_fd = -1);

// Runs argv[0] with the given arguments, no standard input, and collects its outputs.
ProcessResult run_process(const std::vector<std::string>& argv, int stdout_fd = -1);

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
ProcessResult run_yuvrgb(const std::vector<std::string>& args, int stdout_fd = -1);
// True when the converter runs through $YUVRGB_LAUNCHER (Wine, say), where
// POSIX signals, FIFOs and descriptor names do not reach it as they would.
bool launched();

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

// The one diagnostic line that a failed run leaves on standard error:
// "yuvrgb: <subject>: <reason>\n", with a reason of its own. The reasons are
// the system's texts, which differ between platforms.
bool is_diagnostic(const std::string& err, const std::string& subject);

// The usage text exactly as the program prints it for `program_name`.
std::string expected_usage(const std::string& program_name);
