// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>

struct ConvertPath;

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

// The conversion path a run takes: the one that the environment variable
// YUVRGB_PATH names, or where that is unset or empty the best this CPU has.
// Chosen once. A name that is unknown or that this CPU lacks prints
// "Error. Unknown conversion path: NAME.\n" on the message stream and the
// paths this CPU has on standard error, and ends the process with status 1.
const ConvertPath& chosen_convert_path();

// The name of that path ("avx2", say), for --version; refuses an unknown
// YUVRGB_PATH as a run does.
const char* conversion_path_name();
