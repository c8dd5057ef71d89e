// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/file_io.h"

// A file being written, with an error state that stays set: after the first
// failed write or seek every later one does nothing, so a writer puts down a
// whole phase as a straight sequence and checks once at its end. The first
// failure's system error is kept for the diagnostic.
struct OutputFile {
    std::string name;
    std::FILE* stream = nullptr;
    File owned;  // empty where the stream is the program's standard output
    bool failed = false;
    int error = 0;        // errno of the first failure; 0 when none was given
    bool in_use = false;  // the open was refused: another writer holds the file
};

// Where an output goes: the file of that name, or the program's own
// standard output where the name is one of its names (/dev/stdout, or the
// file or pipe it was redirected to).
struct OutputTarget {
    const char* name = nullptr;
    bool standard_output = false;
    // The name reaches a standard output that was closed when the program
    // started: it opens as a closed descriptor would, with EBADF.
    bool closed_standard_output = false;
};

// Opens the target for binary writing, unbuffered: the writers hand over
// whole bands of rows, which go to the file without a copy. A file opened by
// name has this run as its one writer: it is locked before it is emptied,
// and one that another run is writing is refused untouched (where the file
// system keeps no locks, the run goes on with a line on standard error).
// Standard output is written through its own stream, never opened again by
// name (which would empty a file opened for appending, and fails for
// sockets), and takes no lock. On failure the stream is null and the state
// is failed.
OutputFile open_output_file(const OutputTarget& target);

// Sets the error state with `error` unless it is set already.
void set_output_error(OutputFile& out, int error);
// "name: reason" of the first failure.
std::string output_failure_reason(const OutputFile& out);

void write_bytes(OutputFile& out, const void* data, size_t count);
void seek_output(OutputFile& out, int64_t position);
// The current position; -1 once the state is failed.
int64_t output_position(OutputFile& out);
// Flushes, and closes the file unless it is standard output; false when the
// state was failed or the system reported a failure only now (a full disk
// may show only here).
bool close_output_file(OutputFile& out);

// After a failure: cuts the file back to `length` bytes where it can be cut
// (a regular file), leaves the position there and clears the error state so
// that the writer can finish what is there. False when it cannot be cut.
bool cut_output_back(OutputFile& out, int64_t length);
