#pragma once

#include <cstdint>

// The settings of one run, filled from the argument list by the command
// line. The two texts point into the argument list itself; nullptr means absent.
struct RunOptions {
    const char* input_prefix = nullptr;
    const char* output_name = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t video_rate = 2997;
    uint32_t video_scale = 100;
    bool studio_range = false;
    bool bgr_order = false;
    bool flip = true;
};

// Converts every frame of the input planes into the output; returns exit
// status 0. Every failure prints its message and ends the process with status
// 1. Where standard output was closed when the program started, an output
// name that reaches it is refused.
int run_conversion(const RunOptions& options, bool standard_output_closed_at_start = false);
