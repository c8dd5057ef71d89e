// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>

#include "run/run.h"

// proceed: run with the options. stop: a faulty command line, whose message
// and the usage text have been printed; status 1. answered: --version or
// --help was the only argument and its answer has been printed; status 0.
enum class ParseOutcome { proceed, stop, answered };

// Fills `options` from argv[1..argc). Switch arguments are lowercased in place.
ParseOutcome parse_command_line(int argc, char** argv, RunOptions* options);

// Replaces ASCII A..Z by a..z; every other byte stays as it is.
void lowercase_in_place(char* text);

// Reads a number the way atoi does, wrapping around in 32 bits.
int32_t read_number(const char* text);

void print_usage(const char* program_name);

// One line: the program, its version and the conversion path a run uses,
// "yuvrgb 1.0.0 (avx2)\n".
void print_version();
