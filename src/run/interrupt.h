// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <cstdio>

// Interrupts stop a run after the frame being written, so that the output
// can be finished for the frames it holds. The interrupt state belongs to a
// run: catch_interrupts, at the start of each run, forgets what came before
// it (an earlier run's interrupt) and takes the name of the run's output for
// its messages. From then on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXCPU (a
// CPU time limit; on Windows Ctrl-C, Ctrl-Break and closing the console)
// only note that they came. More of them within repeat_seconds of the first
// belong to the same request (timeout, a kill of a process group and a
// terminal's Ctrl-C in a pipeline each deliver two, or one and a broken
// pipe), and so does every SIGXCPU after the first (the system repeats it
// every CPU second); one that comes later is a deliberate repeat, which
// says so on standard error ("yuvrgb: <output>: interrupted again, stopped
// at once after <K> whole frames") and ends the process at once.
// Signals that were ignored when the program started (as in a background
// job) stay ignored. SIGXFSZ and SIGPIPE are ignored: a file size limit or a
// reader that went away shows as a failed write, so that no signal cuts a
// run in the middle of its output.
void catch_interrupts(const char* output_name);
constexpr int repeat_seconds = 2;

// The whole frames the output holds so far, for the message of a deliberate repeat.
void note_whole_frames(int64_t frames);

// Whether SIGPIPE was ignored when the program started (by a parent that
// wants write errors, not the signal): then a run whose reader went away
// fails as any failed write does, instead of ending by SIGPIPE.
bool pipe_signal_ignored_at_start();

bool interrupted();
// The interrupt's name, for the diagnostic: "SIGINT", "Ctrl-C", ...
const char* interrupt_name();

// Ends the process as the interrupt would have ended it: on POSIX with the
// signal's default action, so that a calling shell sees the interrupt and
// stops its loop (with no core file: the core-file limit is set to 0 first);
// on Windows with status 1.
[[noreturn]] void end_as_interrupted();

// Around a wait that may never end, before which nothing has been written:
// the output's open, which for a FIFO waits for a reader. An interrupt while
// it lasts prints `message` on `messages` and "yuvrgb: <subject>: stopped by
// <interrupt> while waiting for it to open" on standard error, and ends the
// process at once as end_as_interrupted does. Both texts must outlive the wait.
void begin_interruptible_wait(std::FILE* messages, const char* message, const char* subject);
void end_interruptible_wait();

// The wait as a scope: ended on every way out of it.
struct InterruptibleWait {
    InterruptibleWait(std::FILE* messages, const char* message, const char* subject) {
        begin_interruptible_wait(messages, message, subject);
    }
    ~InterruptibleWait() { end_interruptible_wait(); }
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;
};

// Ends the process as a filter whose reader went away ends: on POSIX by
// SIGPIPE, on Windows with status 1.
[[noreturn]] void end_as_reader_gone();
