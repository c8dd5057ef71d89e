// Stands in for common/fail.cpp in the fuzz targets: the message is printed as
// always, then the run unwinds to the target instead of ending the process.
// The run's owners close and free everything on the way, so nothing leaks.
#include "common/fail.h"

#include <cstdarg>
#include <cstdio>

#include "fuzz_support.h"

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    exit_failure();
}

void exit_failure() {
    std::fflush(stdout);
    throw RunFailed{};
}
