// SPDX-License-Identifier: BSD-2-Clause
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Runs programs as child processes for the tests, collects what they print and how they end, and
// supplies the files, environment settings and expected texts around such runs. A start function
// hands out a ChildProcess; read_output and finish fill its result through read_some, which polls
// both pipes together so that a child blocked on one full pipe cannot stall the reading of the
// other. Each started child needs one call of finish, the place where it is reaped; read_output
// and close_output may come before it. The yuvrgb functions build on these, choosing the program
// and launcher from the environment at every call.
extern char** environ;

using Clock = std::chrono::steady_clock;

// Splits a waitpid status: exit code 3 gives status 3 and signal 0, while death by SIGKILL gives
// status -1 and signal 9. The code and signal macros mean something only after their WIF test,
// hence the conditions.
static void set_ending(ProcessResult& result, int wait_status) {
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    result.core_dumped = WIFSIGNALED(wait_status) && WCOREDUMP(wait_status);
}

ChildProcess start_process(const std::vector<std::string>& argv, int stdout_fd, std::chrono::seconds limit) {
    int out_pipe[2] = {-1, -1}, err_pipe[2];
    if ((stdout_fd < 0 && pipe(out_pipe) != 0) || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Once duplicated onto 1 and 2, the pipe ends are closed in the child: a spare write end would
    // delay end of file, and a read end held by the child itself would keep it from getting
    // SIGPIPE after close_output. The actions run in the order added, so the closes must follow
    // the dup2 calls.
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
        if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (stdout_fd > 2) posix_spawn_file_actions_addclose(&actions, stdout_fd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals and the signal mask survive an exec, so both are reset here; the flags below
    // are what make the two sets take effect.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal_number);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The pointers refer to the strings of argv, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent gives up its write ends, or the reads would never see end of file after the child
    // is gone.
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        if (out_pipe[0] >= 0) close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    ChildProcess child;
    child.pid = pid;
    child.out = out_pipe[0];
    child.err = err_pipe[0];
    child.deadline = Clock::now() + limit;
    return child;
}

// Standard error is not piped: err stays -1 and the child shares the parent's. The body has to
// write to out_fd, since descriptor 1 is not redirected.
ChildProcess start_forked(const std::function<int(int out_fd)>& body, std::chrono::seconds limit) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(out_pipe[0]);
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
        // whose pending text would otherwise appear twice.
        _exit(body(out_pipe[1]));
    }
    close(out_pipe[1]);
    ChildProcess child;
    child.pid = pid;
    child.out = out_pipe[0];
    child.deadline = Clock::now() + limit;
    return child;
}

// One wait for either pipe, and one read from each that is ready; false when
// the deadline passed.
static bool read_some(ChildProcess& child) {
    // Rounded up, so that the last 0.4 ms become a wait of 1 ms instead of counting as a passed
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - Clock::now());
    if (left.count() <= 0) return false;
    // poll skips negative descriptors, so a pipe that has ended or was never opened needs no
    // special case.
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    // An interrupted or timed-out poll reads nothing and returns true; the next call checks the
    // deadline again.
    if (ready < 0 && errno != EINTR) return false;
    char chunk[65536];
    for (int i = 0; ready > 0 && i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
            (i == 0 ? child.result.out : child.result.err).append(chunk, static_cast<size_t>(n));
        } else {
            close(fds[i].fd);
            (i == 0 ? child.out : child.err) = -1;
        }
    }
    return true;
}

// Output may overshoot `bytes`, as a read takes up to 64 KiB, and may fall short of it when both
// pipes end first, which also returns true.
bool read_output(ChildProcess& child, size_t bytes) {
    while ((child.out >= 0 || child.err >= 0) && child.result.out.size() < bytes) {
        if (!read_some(child)) return false;
    }
    return true;
}

void close_output(ChildProcess& child) {
    if (child.out >= 0) close(child.out);
    child.out = -1;
}

ProcessResult finish(ChildProcess& child) {
    // No output reaches SIZE_MAX bytes, so this reads until both pipes end.
    const bool ended = read_output(child, SIZE_MAX);
    if (!ended) kill(child.pid, SIGKILL);
    for (int fd : {child.out, child.err}) {
        if (fd >= 0) close(fd);
    }
    child.out = child.err = -1;
    int status = 0;
    waitpid(child.pid, &status, 0);
    set_ending(child.result, status);
    // Set after set_ending, which gives -1 for a killed child; the signal field keeps SIGKILL.
    if (!ended) child.result.status = -2;
    // Converted only once all output is in, because a CR and its LF can arrive in separate reads.
    if (child.line_feeds) {
        child.result.out = with_line_feeds(child.result.out);
        child.result.err = with_line_feeds(child.result.err);
    }
    return child.result;
}

ProcessResult run_process(const std::vector<std::string>& argv, int stdout_fd, std::chrono::seconds limit) {
    ChildProcess child = start_process(argv, stdout_fd, limit);
    return finish(child);
}

std::string program_path() {
    const char* override_path = std::getenv("YUVRGB_PROGRAM");
    return override_path != nullptr && *override_path != '\0' ? override_path : YUVRGB_PROGRAM;
}

// Drops a CR only directly before an LF: "a\r\r\n" becomes "a\r\n", and a lone CR stays.
std::string with_line_feeds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    }
    return out;
}

bool launched() {
    const char* launcher = std::getenv("YUVRGB_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

bool windows_program() {
    std::string extension = std::filesystem::path(program_path()).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".exe";
}

std::vector<std::string> yuvrgb_command(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    // The launcher is passed as one argument, so its value is not split at spaces.
    if (launched()) argv.push_back(std::getenv("YUVRGB_LAUNCHER"));
    argv.push_back(program_path());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ChildProcess start_yuvrgb(const std::vector<std::string>& args, int stdout_fd, std::chrono::seconds limit) {
    ChildProcess child = start_process(yuvrgb_command(args), stdout_fd, limit);
    child.line_feeds = launched();
    return child;
}

ProcessResult run_yuvrgb(const std::vector<std::string>& args, int stdout_fd, std::chrono::seconds limit) {
    ChildProcess child = start_yuvrgb(args, stdout_fd, limit);
    return finish(child);
}

std::vector<std::string> conversion_args(const std::string& prefix, const std::string& output, int w, int h) {
    return {"-i", prefix, "-o", output, "-w", std::to_string(w), "-h", std::to_string(h)};
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yuvrgb-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string progress_lines(int64_t frames, int64_t total) {
    if (total < 0) total = frames;
    std::string lines;
    for (int64_t k = 1; k <= frames; ++k) lines += "Frame " + std::to_string(k) + " / " + std::to_string(total) + "\n";
    return lines;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool file_exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool is_diagnostic(const std::string& err, const std::string& subject) {
    const std::string head = "yuvrgb: " + subject + ": ";
    // The size test demands at least one character of reason between head and line feed; the
    // search for the first line feed rules out a second line.
    return err.starts_with(head) && err.size() > head.size() + 1 && err.ends_with("\n") &&
           err.find('\n') == err.size() - 1;
}

std::string expected_usage(const std::string& program_name) {
    return "This program generates a sequence of uncompressed\n"
           "RGB24 frames from a sequence of YUV 4:2:0 images.\n"
           "The RGB frames may be packetized to an AVI file.\n\n"
           "\nUSAGE: " + program_name + " switches\n"
           "Valid switches are:\n"
           "   -i prefix             input file prefix, actual input files are\n"
           "                         prefix.y, prefix.u and prefix.v\n"
           "   -o filename           output file name\n"
           "                         give .avi postfix to get an AVI file\n"
           "   -w width              width of the luminance images\n"
           "   -h height             height of the luminance images\n"
           "   -videorate vrate      see below, default 2997\n"
           "   -videoscale vscale    see below, default 100\n"
           "   -rgb16-235            ITU-R BT.601 conversion, \n"
           "                         output range 16 .. 235, \n"
           "                         default range 0 .. 255\n"
           "   -bgr                  component order per pixel is BGR,\n"
           "                         default component order is RGB\n"
           "   -noflip               if given, input images are not flipped\n"
           "                         upside down to bottom-up DIBs\n"
           "\n"
           "Video frames per second = vrate / vscale, e.g.\n"
           "25 frames per second requires options -vrate 25 -vscale 1.\n";
}

ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& settings) {
    for (const auto& [name, value] : settings) {
        const char* before = std::getenv(name.c_str());
        // The old value is copied before setenv can invalidate its pointer; nullopt marks a
        // variable that was unset, as distinct from empty.
        saved_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restored in reverse, so that a name listed twice ends with its original value, which was
    // saved first.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
}
