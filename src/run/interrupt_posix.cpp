// SPDX-License-Identifier: BSD-2-Clause
#include "run/interrupt.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "run/interrupt_text.h"

namespace {

// The handler touches only these, and calls only async-signal-safe functions.
volatile sig_atomic_t caught = 0;
timespec first_at{};  // set by the handler before `caught`
volatile sig_atomic_t waiting = 0;
int wait_fd = -1;
const char* wait_message = nullptr;
const char* wait_subject = nullptr;
const char* output = "";
std::atomic<int64_t> whole_frames{0};

bool pipe_ignored_at_start = false;
bool looked_at_start = false;

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU};

const char* name_of(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGXCPU: return "SIGXCPU";
        default: return "an interrupt";
    }
}

void write_all(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void write_error(const char* text) { write_all(STDERR_FILENO, text); }

bool repeat_window_passed() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec - first_at.tv_sec > repeat_seconds ||
           (now.tv_sec - first_at.tv_sec == repeat_seconds && now.tv_nsec >= first_at.tv_nsec);
}

// Inside the handler the signal is blocked: the raised one ends the process
// as soon as the handler returns. SIGQUIT and SIGXCPU would leave a core
// file by default; an interrupted run is no crash.
void end_by(int signal_number) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

extern "C" void on_interrupt(int signal_number) {
    const int saved_errno = errno;
    if (caught == 0) {
        clock_gettime(CLOCK_MONOTONIC, &first_at);
        caught = signal_number;
        if (waiting != 0) {
            // Nothing written yet, and the wait may never end: stop now.
            write_all(wait_fd, wait_message);
            write_wait_message(write_error, wait_subject, name_of(signal_number));
            end_by(signal_number);
        }
    } else if (signal_number != SIGXCPU && repeat_window_passed()) {
        write_repeat_message(write_error, output, whole_frames.load(std::memory_order_relaxed));
        end_by(signal_number);
    }
    errno = saved_errno;
}

}  // namespace

void catch_interrupts(const char* output_name) {
    waiting = 0;
    caught = 0;
    output = output_name;
    whole_frames = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // One handler at a time: the second signal of a pair waits for the first's.
    sigemptyset(&action.sa_mask);
    for (int signal_number : interrupts) sigaddset(&action.sa_mask, signal_number);
    // A write that an interrupt meets goes on: the frame being written is finished.
    action.sa_flags = SA_RESTART;
    for (int signal_number : interrupts) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    const auto before = signal(SIGPIPE, SIG_IGN);
    if (!looked_at_start) pipe_ignored_at_start = before == SIG_IGN;
    looked_at_start = true;
}

void note_whole_frames(int64_t frames) { whole_frames.store(frames, std::memory_order_relaxed); }

bool pipe_signal_ignored_at_start() { return pipe_ignored_at_start; }

bool interrupted() { return caught != 0; }

const char* interrupt_name() { return name_of(caught); }

void end_as_interrupted() {
    std::fflush(stdout);
    end_by(caught);
    std::exit(1);  // not reached: the default action of each ends the process
}

void begin_interruptible_wait(std::FILE* messages, const char* message, const char* subject) {
    std::fflush(messages);
    wait_fd = fileno(messages);
    wait_message = message;
    wait_subject = subject;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the texts before the flag
    waiting = 1;
}

void end_interruptible_wait() { waiting = 0; }

void end_as_reader_gone() {
    std::fflush(stdout);
    end_by(SIGPIPE);
    std::exit(1);  // not reached
}
