#pragma once

#include <cstdint>

#include "run/run.h"

enum class ParseOutcome { proceed, stop };

// Fills `options` from argv[1..argc). On stop its messages and the usage text
// have been printed. Switch arguments are lowercased in place.
ParseOutcome parse_command_line(int argc, char** argv, RunOptions* options);

// Replaces ASCII A..Z by a..z; every other byte stays as it is.
void lowercase_in_place(char* text);

// Reads a number the way atoi does, wrapping around in 32 bits.
int32_t read_number(const char* text);

void print_usage(const char* program_name);
