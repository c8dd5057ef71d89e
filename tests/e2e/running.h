#pragma once

// The converter started with its outputs on pipes, read at the test's pace,
// so that a test can act while the run is in its frame loop. Every wait has
// a deadline: a run that hangs is killed and reported.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "support/test_support.h"

struct Running {
    pid_t pid = -1;
    int out = -1, err = -1;  // -1 once ended, or where standard output went elsewhere
    ProcessResult result;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

// Standard output on a pipe, or on `stdout_fd` where that is given.
Running start_yuvrgb(const std::vector<std::string>& args, int stdout_fd = -1);

// Reads until standard output holds at least `bytes` bytes or both pipes have
// ended; false when the deadline passed first.
bool read_output(Running& r, size_t bytes);

// Stops reading standard output: a reader that goes away.
void close_output(Running& r);

// Drains both pipes and collects the ending; a run past its deadline is
// killed and gets status -2.
ProcessResult finish(Running& r);

ProcessResult run_with_deadline(const std::vector<std::string>& args, int stdout_fd = -1);

std::vector<std::string> conversion_args(const std::string& prefix, const std::string& output, int w, int h);
