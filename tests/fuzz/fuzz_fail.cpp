// Stands in for common/exit_failure.cpp in the fuzz targets: after the message
// the run unwinds to the target instead of ending the process. The run's
// owners close and free everything on the way, so nothing leaks.
#include <cstdio>

#include "common/fail.h"
#include "fuzz_support.h"

void exit_failure() {
    std::fflush(stdout);
    throw RunFailed{};
}
