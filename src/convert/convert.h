// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Colour matrix and component order of one run; fixed for every frame.
struct ConvertOptions {
    bool studio_range = false;  // -rgb16-235
    bool bgr_order = false;     // -bgr
};

// The three planes of one frame, as the conversion reads them. Pixel (r, c)
// takes chroma sample (min(r / 2, chroma_rows - 1), min(c / 2, chroma_width - 1)):
// its own block's, or at an odd edge without samples of its own the nearest
// block's. A frame with no chroma samples (width or height 1 with whole
// blocks only) uses neutral chroma.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int chroma_width = 0;  // samples in a chroma row
    int chroma_rows = 0;
};

// Converts one or two pixel rows that share one chroma row of chroma_width
// samples (width / 2 or (width + 1) / 2, at least 1): y0 into out0 and, when
// y1 is not null, y1 into out1. Pixel c takes sample min(c / 2, chroma_width - 1).
using RowPairKernel = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                               int width, int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1);

// One way of converting a frame: a row of the table of paths, which the
// dispatch, the tests and the benchmarks all read. Every path gives the same
// bytes as the reference.
struct ConvertPath {
    const char* name;
    const char* cpu_feature;  // what the CPU needs for it, or "" where every CPU of the build has it
    bool (*cpu_has)();        // whether this CPU can run it
    RowPairKernel kernel;
    int step;                 // pixels of a row that one step converts (1 for the reference)
};

// The paths built for this architecture: the reference first, then the
// vector kernels, each faster than those before it.
std::span<const ConvertPath> convert_paths();

const ConvertPath& reference_path();

// The last path of the table that this CPU has, chosen once.
const ConvertPath& best_convert_path();

// The path of the table with this name, where this CPU has it; nullptr for a
// name the table lacks or a path the CPU cannot run.
const ConvertPath* available_path(std::string_view name);

// The path that the environment variable YUVRGB_PATH names, or where that is
// unset or empty the best this CPU has; null when the name is unknown or this
// CPU lacks the path. The program's runs and the library start on it.
const ConvertPath* chosen_convert_path();

// The names of the paths this CPU has, slowest first, between spaces.
std::string available_path_names();

// The reference frame that every path is proven against (a run converts
// bands with convert_rows instead): fills `rgb`, height rows of 3 * width
// bytes, top row first, from the planes with the reference path.
void convert_reference_frame(const YuvPlanes& planes, ConvertOptions options, uint8_t* rgb);

// Converts rows first_row .. first_row + rows - 1 of the frame, as
// convert_reference_frame would, with the given path. Row r goes to
// out + (r - first_row) * out_stride; a negative stride lays the rows out
// bottom-up, which is how a flipped frame is written without a second pass.
void convert_rows(const ConvertPath& path, const YuvPlanes& planes, int first_row, int rows, ConvertOptions options,
                  uint8_t* out, ptrdiff_t out_stride);
