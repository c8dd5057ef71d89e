#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Prints one message on standard output and ends the process with status 1.
// Open files and buffers are left to the process exit.
[[noreturn]] inline void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
    std::exit(1);
}
