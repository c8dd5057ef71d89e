// SPDX-License-Identifier: BSD-2-Clause
#include "run/interrupt.h"

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "run/interrupt_text.h"

namespace {

// The handler runs on a thread of its own, one for each event.
volatile LONG caught = -1;
volatile DWORD first_at = 0;  // GetTickCount of the first event; 0 until it is known
volatile LONG waiting = 0;
int wait_fd = -1;
const char* wait_message = nullptr;
const char* wait_subject = nullptr;
const char* output = "";
volatile LONG64 whole_frames = 0;

const char* name_of(LONG event) {
    switch (event) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        default: return "the console closing";
    }
}

void write_all(int fd, const char* text) { _write(fd, text, static_cast<unsigned>(std::strlen(text))); }

void write_error(const char* text) { write_all(2, text); }

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    const DWORD now = GetTickCount();
    if (InterlockedCompareExchange(&caught, static_cast<LONG>(event), -1) == -1) {
        first_at = now != 0 ? now : 1;
        if (InterlockedCompareExchange(&waiting, 0, 0) != 0) {
            write_all(wait_fd, wait_message);
            write_wait_message(write_error, wait_subject, name_of(static_cast<LONG>(event)));
            ExitProcess(1);
        }
    } else if (first_at != 0 && now - first_at >= DWORD{repeat_seconds} * 1000) {
        write_repeat_message(write_error, output, InterlockedCompareExchange64(&whole_frames, 0, 0));
        ExitProcess(1);
    }
    // A closed console ends the process as soon as this returns: wait, within
    // the seconds Windows grants, for the run, which ends the process itself
    // once the output is finished.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_interrupts(const char* output_name) {
    InterlockedExchange(&waiting, 0);
    output = output_name;
    InterlockedExchange64(&whole_frames, 0);
    first_at = 0;
    InterlockedExchange(&caught, -1);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void note_whole_frames(int64_t frames) { InterlockedExchange64(&whole_frames, frames); }

bool pipe_signal_ignored_at_start() { return false; }

bool interrupted() { return caught != -1; }

const char* interrupt_name() { return name_of(caught); }

void end_as_interrupted() {
    std::fflush(stdout);
    std::exit(1);
}

void begin_interruptible_wait(std::FILE* messages, const char* message, const char* subject) {
    std::fflush(messages);
    wait_fd = _fileno(messages);
    wait_message = message;
    wait_subject = subject;
    InterlockedExchange(&waiting, 1);
}

void end_interruptible_wait() { InterlockedExchange(&waiting, 0); }

void end_as_reader_gone() {
    std::fflush(stdout);
    std::exit(1);
}
