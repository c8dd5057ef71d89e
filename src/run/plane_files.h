// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/failure.h"
#include "common/file_io.h"
#include "common/frame_geometry.h"

// "prefix.extension"; no length limit.
std::string plane_file_name(const char* prefix, const char* extension);

// Opens prefix.extension for binary reading, unbuffered: whole planes are
// read in one request each and go straight from the file into the buffers.
// A name that cannot be opened, or that is not a regular file, gives no file
// and the failure "Unable to open file <name>.\n".
File open_plane_file(const char* prefix, const char* extension, Failure& failure);

// The file's length in bytes, or -1; the position is left where it was.
int64_t file_length(std::FILE* file);

struct PlaneLengths {
    int64_t y = 0, u = 0, v = 0;
};

// How many frames three planes hold, and how their chroma is stored.
struct PlaneLayout {
    int64_t frames = -1;  // -1: the lengths fit no layout
    ChromaLayout chroma = ChromaLayout::whole_blocks;
};

// The layout that the lengths fit, with y == n luma_bytes and u == v: chroma
// of whole blocks (u == n chroma_bytes, or y == 4 u), else chroma rounded up
// at odd edges (u == n times the rounded-up chroma plane), else none. For
// even sizes the two are one.
PlaneLayout layout_of_lengths(const PlaneLengths& lengths, const FrameGeometry& geometry);

// What one read of a plane brought: all of it, the file's end first (a
// plane cut while the run read it), or a read error.
enum class PlaneRead { whole, ended, failed };
// Reads `bytes` bytes into `buffer`; on failure *error is the system's error.
PlaneRead read_plane(std::FILE* file, uint8_t* buffer, size_t bytes, int* error);

PlaneLengths plane_lengths(std::FILE* y, std::FILE* u, std::FILE* v);

// Why the lengths fit no layout: what the planes hold and what a frame needs.
std::string inconsistent_lengths_reason(const char* prefix, const PlaneLengths& lengths,
                                        const FrameGeometry& geometry);
