/*
 * Starts the converter as a child process and collects its two output pipes without blocking past
 * a deadline. A Running carries the descriptors, the text so far and the deadline from call to
 * call; a descriptor of -1 marks a pipe that is finished. After start_yuvrgb a test may read or
 * close output as it likes, but finish has to come last, since it reaps the child.
 */
#include "running.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

Running start_yuvrgb(const std::vector<std::string>& args, int stdout_fd) {
    const ChildProcess child = start_process(yuvrgb_command(args), stdout_fd);
    Running r;
    r.pid = child.pid;
    r.out = child.out;
    r.err = child.err;
    return r;
}

// One wait for either pipe, and one read from each that is ready; false when
// the deadline passed.
static bool read_some(Running& r) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - Clock::now());
    if (left.count() <= 0) return false;
    // poll skips negative descriptors, so a pipe that has ended needs no special case.
    pollfd fds[2] = {{r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
    char chunk[65536];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
            (i == 0 ? r.result.out : r.result.err).append(chunk, static_cast<size_t>(n));
        } else {
            close(fds[i].fd);
            (i == 0 ? r.out : r.err) = -1;
        }
    }
    return true;
}

bool read_output(Running& r, size_t bytes) {
    while ((r.out >= 0 || r.err >= 0) && r.result.out.size() < bytes) {
        if (!read_some(r)) return false;
    }
    return true;
}

void close_output(Running& r) {
    if (r.out >= 0) close(r.out);
    r.out = -1;
}

ProcessResult finish(Running& r) {
    // SIZE_MAX is never reached, so this reads until both pipes end or the deadline passes.
    const bool ended = read_output(r, SIZE_MAX);
    // Must come before waitpid, which would otherwise wait for a hung child without limit.
    if (!ended) kill(r.pid, SIGKILL);
    for (int fd : {r.out, r.err}) {
        if (fd >= 0) close(fd);
    }
    r.out = r.err = -1;
    int status = 0;
    waitpid(r.pid, &status, 0);
    set_ending(r.result, status);
    // Set after set_ending, so that -2 replaces the status of the kill.
    if (!ended) r.result.status = -2;
    r.result.out = with_line_feeds(r.result.out);
    r.result.err = with_line_feeds(r.result.err);
    return r.result;
}

ProcessResult run_with_deadline(const std::vector<std::string>& args, int stdout_fd) {
    Running r = start_yuvrgb(args, stdout_fd);
    return finish(r);
}

std::vector<std::string> conversion_args(const std::string& prefix, const std::string& output, int w, int h) {
    return {"-i", prefix, "-o", output, "-w", std::to_string(w), "-h", std::to_string(h)};
}
