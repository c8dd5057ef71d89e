#pragma once

#include "cli/command_line.h"

enum class OutputMode { raw, avi };

// avi when the name contains ".avi" or ".AVI" anywhere; raw otherwise.
OutputMode output_mode_of(const char* output_name);

// Converts every frame of the input planes into the output; returns exit
// status 0. Every failure prints its message and ends the process with status 1.
int run_conversion(const RunOptions& options);
