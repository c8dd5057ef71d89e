// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>

#include "run/run.h"

// proceed: run with the options. stop: a faulty command line, whose message
// and the usage text have been printed; status 1. version, help: the one
// argument was --version or --help, and nothing has been printed yet.
enum class ParseOutcome { proceed, stop, version, help };

// Fills `options` from argv[1..argc). Switch arguments are lowercased in place.
ParseOutcome parse_command_line(int argc, char** argv, RunOptions* options);

// Replaces ASCII A..Z by a..z; every other byte stays as it is.
void lowercase_in_place(char* text);

// Reads a number the way atoi does, wrapping around in 32 bits.
int32_t read_number(const char* text);

void print_usage(const char* program_name);
// The usage text, then a few lines on the inputs other than plane files.
void print_help(const char* program_name);

// Sets options->path to the chosen path. False where YUVRGB_PATH names a path
// that a run cannot take, with `failure` the failure such a run ends with.
bool choose_convert_path(RunOptions* options, Failure& failure);

// Prints one line, the program, its version and the conversion path a run
// takes: "yuvrgb 1.1.0 (avx2)\n". Where YUVRGB_PATH names a path that a run
// cannot take, prints nothing and fails as such a run fails.
RunOutcome answer_version();

// After --version or --help: a text that could not be written (standard
// output on a full disk, a reader gone) fails as any message does, with only
// the reason: "yuvrgb: standard output: <the system's text>".
RunOutcome answered();
