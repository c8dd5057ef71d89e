#include <cstdio>
#include <cstdlib>

#include "common/fail.h"

// Alone in its file so that a test harness can link its own way out instead.
void exit_failure() {
    std::fflush(stdout);
    std::exit(1);
}
