#include "run/interrupt.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

// The handler runs on a thread of its own, so the flag is set atomically.
static volatile LONG caught = -1;

static BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (InterlockedCompareExchange(&caught, static_cast<LONG>(event), -1) != -1) ExitProcess(1);
    // A closed console ends the process as soon as this returns: wait, within
    // the seconds Windows grants, for the run, which ends the process itself
    // once the output is finished.
    Sleep(INFINITE);
    return TRUE;
}

void catch_interrupts() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupted() { return caught != -1; }

const char* interrupt_name() {
    switch (caught) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        default: return "the console closing";
    }
}

void end_as_interrupted() {
    std::fflush(stdout);
    std::exit(1);
}
