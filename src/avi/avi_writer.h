#pragma once

#include <cstdint>
#include <vector>

#include "avi/riff.h"
#include "common/fail.h"
#include "common/frame_geometry.h"
#include "common/output_file.h"

// One AVI file with one uncompressed 24-bit video stream, written in three
// phases: avi_open (headers), frames (one key frame each, in order, handed
// over in pieces of stored rows), avi_close (indexes and the counts known
// only at the end). Each operation returns false once the writer has failed;
// `failure` then holds the first failure, and the writer refuses everything
// after it.
//
// The file is OpenDML (AVI 2.0): a first RIFF 'AVI ' part with the headers,
// frames and a legacy idx1 index that AVI 1.0 readers use, then as many
// RIFF 'AVIX' parts as the frames need. Every part holds a LIST 'movi' of
// '00db' frame chunks ending in an 'ix00' index of them, and the 'indx'
// super index in the stream header points at every 'ix00'.

// No RIFF part, headers and indexes included, grows beyond this.
constexpr int64_t avi_part_limit = int64_t{1} << 30;

// What the stream declares; fixed when the file is opened.
struct AviStream {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rate = 0;
    uint32_t scale = 0;
    int64_t row_bytes = 0;         // 3 * width: one row as it arrives
    int64_t stored_row_bytes = 0;  // row_bytes filled out to a multiple of 4
    int64_t frame_bytes = 0;       // stored_row_bytes * height: one stored frame
};

// A finished part, as the super index lists it.
struct AviPart {
    int64_t index_at = 0;  // file position of its 'ix00' chunk
    uint32_t frames = 0;
};

// Where the file last held whole frames and nothing after them, with the
// writer's state there: what a failed writer goes back to before it
// finishes the file for the frames it holds.
struct AviWholePoint {
    int64_t end = -1;  // -1 until the headers are written
    size_t parts = 0;
    int64_t part_frames = 0;
    OpenChunk riff, movi;
};

struct AviWriter {
    OutputFile out;  // closed by avi_close, or when the writer goes out of scope
    Failure failure;  // the first failure; every operation after it is refused
    AviStream stream;
    // Planned when the file is opened from the announced frame count.
    int64_t part_limit = avi_part_limit;
    int64_t first_part_capacity = 0;  // frames that fit in the first part
    int64_t later_part_capacity = 0;  // frames that fit in each 'AVIX' part
    uint32_t super_index_capacity = 0;  // parts the reserved super index can list
    // Header chunks rewritten with the final counts when the file is closed.
    int64_t main_header_at = 0;
    int64_t stream_header_at = 0;
    int64_t super_index_at = 0;
    int64_t odml_header_at = 0;
    // The part being written, and the ones before it.
    OpenChunk riff;
    OpenChunk movi;
    int64_t part_frames = 0;
    std::vector<AviPart> parts;
    int64_t frames_written = 0;
    // Bytes still to come of the frame begun, 0 between frames.
    int64_t frame_bytes_left = 0;
    AviWholePoint whole;
};

// A row as it is stored: 3 * width bytes filled out to a multiple of 4.
inline int64_t avi_stored_row_bytes(int32_t width) { return (3 * int64_t{width} + 3) / 4 * 4; }

// Creates the file and writes the headers for `frame_count` frames. A stream
// that cannot hold them, and an output that cannot seek back (a pipe, FIFO,
// socket, terminal or other character device), are refused before a byte is
// written; an existing FIFO, socket or device before it is opened, so that
// the open cannot wait for a reader.
bool avi_open(AviWriter& writer, const OutputTarget& target, const FrameGeometry& geometry, uint32_t video_rate,
              uint32_t video_scale, int64_t frame_count);
// Frame k (0, 1, 2, ... in order) in pieces, so that it needs no buffer of its
// own: avi_begin_frame, then its rows as stored (stored_row_bytes each,
// filled out with zeros), in as many avi_write_rows as the caller likes, then
// avi_end_frame.
bool avi_begin_frame(AviWriter& writer, int64_t frame_number);
bool avi_write_rows(AviWriter& writer, const uint8_t* stored_rows, size_t bytes);
bool avi_end_frame(AviWriter& writer);
bool avi_close(AviWriter& writer);
// After a failure: cuts the file back to its last whole frame and finishes
// it for the frames it holds, with indexes where there is room and without
// where there is not; headers and sizes always tell what the file holds.
// The writer's failure stays the first one.
void avi_finish_after_failure(AviWriter& writer);

// avi_open with a smaller part limit (at most avi_part_limit), so that a few
// small frames already span several parts.
bool avi_open_with_part_limit(AviWriter& writer, const OutputTarget& target, const FrameGeometry& geometry,
                              uint32_t video_rate, uint32_t video_scale, int64_t frame_count, int64_t part_limit);
