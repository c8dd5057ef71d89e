#include "common/fail.h"

#include <cstdarg>
#include <cstdio>

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    exit_failure();
}
