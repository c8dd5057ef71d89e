// SPDX-License-Identifier: BSD-2-Clause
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
// status 0. Every failure prints its message and ends the process with status 1.
int run_conversion(const RunOptions& options);

// The name of the conversion path that a run on this CPU uses ("avx2", say).
const char* conversion_path_name();
