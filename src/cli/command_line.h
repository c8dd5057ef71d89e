#pragma once

#include <cstdint>

// The settings of one run, read from the argument list. The two texts point
// into the argument list itself; nullptr means absent.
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

enum class ParseOutcome { proceed, stop };

// Fills `options` from argv[1..argc). On stop its messages and the usage text
// have been printed. Switch arguments are lowercased in place.
ParseOutcome parse_command_line(int argc, char** argv, RunOptions* options);

// Replaces ASCII A..Z by a..z; every other byte stays as it is.
void lowercase_in_place(char* text);

// Reads a number the way atoi does, wrapping around in 32 bits.
int32_t read_number(const char* text);

void print_usage(const char* program_name);
