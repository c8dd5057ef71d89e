#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/file_io.h"

// "prefix.extension"; no length limit.
std::string plane_file_name(const char* prefix, const char* extension);

// Opens prefix.extension for binary reading, unbuffered: whole planes are
// read in one request each and go straight from the file into the buffers.
// A name that cannot be opened, or that is not a regular file, fails the run
// with "Unable to open file %s.\n".
File open_plane_file(const char* prefix, const char* extension);

// The file's length in bytes, or -1; the position is left where it was.
int64_t file_length(std::FILE* file);

// The number of frames that lengths ly, lu, lv hold, or -1 when they break the
// rule lu == lv, ly == 4 * lu, ly a multiple of luma_bytes (luma_bytes > 0).
int64_t frame_count_of_lengths(int64_t ly, int64_t lu, int64_t lv, int64_t luma_bytes);

int64_t count_frames(std::FILE* y, std::FILE* u, std::FILE* v, int64_t luma_bytes);
