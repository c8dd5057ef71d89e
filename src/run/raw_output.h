#pragma once

#include <cstddef>
#include <cstdint>

#include "common/output_file.h"

// The raw output: the stored rows of every frame back to back, no header, in
// the same steps as the AVI writer takes them. Each operation returns false
// once the output has failed; `failure` then holds the message to print.
struct RawOutput {
    OutputFile out;
    const char* failure = nullptr;
};

bool raw_open(RawOutput& raw, const char* output_name);
bool raw_write_rows(RawOutput& raw, const uint8_t* rows, size_t bytes);
bool raw_end_frame(RawOutput& raw);
// A full disk may only show when the last bytes reach it.
bool raw_close(RawOutput& raw);
