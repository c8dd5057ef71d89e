#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file_io.h"

// A file being written, with an error state that stays set: after the first
// failed write or seek every later one does nothing, so a writer puts down a
// whole phase as a straight sequence and checks once at its end. The first
// failure's system error is kept for the diagnostic.
struct OutputFile {
    File file;
    bool failed = false;
    int error = 0;  // errno of the first failure; 0 when none was given
};

// Opens `name` for binary writing, unbuffered: the writers hand over whole
// bands of rows, which go to the file without a copy. On failure `file` is
// null and the state is failed.
OutputFile open_output_file(const char* name);

// Sets the error state with `error` unless it is set already.
void set_output_error(OutputFile& out, int error);

void write_bytes(OutputFile& out, const void* data, size_t count);
void seek_output(OutputFile& out, int64_t position);
// The current position; -1 once the state is failed.
int64_t output_position(OutputFile& out);
// Flushes and closes the file; false when the state was failed or the
// system reported a failure only now (a full disk may show only here).
bool close_output_file(OutputFile& out);
