#pragma once

#include <cstdint>
#include <cstdio>

#include "common/frame_geometry.h"

// One AVI file with one uncompressed 24-bit video stream, written in three
// phases: avi_open (headers), avi_write_frame (one key frame each, in order),
// avi_close (indexes and the counts known only at the end).
// Every failure prints its message and ends the process with status 1.
struct AviWriter {
    std::FILE* file = nullptr;
};

AviWriter avi_open(const char* output_name, const FrameGeometry& geometry, uint32_t video_rate,
                   uint32_t video_scale, int64_t frame_count);
void avi_write_frame(AviWriter& writer, int64_t frame_number, const uint8_t* rgb_frame);
void avi_close(AviWriter& writer);
