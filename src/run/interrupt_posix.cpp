#include "run/interrupt.h"

#include <signal.h>

#include <initializer_list>

#include <cstdio>
#include <cstdlib>

// Only this flag is touched in the handler.
static volatile sig_atomic_t caught = 0;

extern "C" void on_interrupt(int signal_number) {
    if (caught != 0) {
        // The second interrupt: no more waiting for the output.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    caught = signal_number;
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // A write that an interrupt meets goes on: the frame being written is finished.
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

bool interrupted() { return caught != 0; }

const char* interrupt_name() {
    switch (caught) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "an interrupt";
    }
}

void end_as_interrupted() {
    std::fflush(stdout);
    signal(caught, SIG_DFL);
    raise(caught);
    std::exit(1);  // not reached: the default action of the three ends the process
}
