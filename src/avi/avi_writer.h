// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/failure.h"
#include "common/frame_geometry.h"
#include "common/output_file.h"

// One AVI file with one uncompressed 24-bit video stream, written in three
// phases: avi_open (headers), frames (one key frame each, in order, handed
// over in pieces of stored rows), avi_close (the last indexes and the final
// counts). Each operation returns false once the writer has failed;
// avi_failure then gives the first failure, and the writer refuses
// everything after it.
//
// At no moment does the file claim a frame it lacks: the headers written at
// the open count no frame, and as frames land (their bytes first), the sizes
// of the part being written and then the counts are brought up to date in
// place, at least every avi_update_interval, and the super index as each part
// is finished. While a part holding frames has no index (it is being
// written, or a failure left no room for its index) the header shows no
// index at all, so that readers walk the file and find its every frame. A
// process killed at any moment leaves a file that readers open, with every
// frame counted that ended an update interval before the end.
//
// The file is OpenDML (AVI 2.0): a first RIFF 'AVI ' part with the headers,
// frames and a legacy idx1 index that AVI 1.0 readers use, then as many
// RIFF 'AVIX' parts as the frames need. Every part holds a LIST 'movi' of
// '00db' frame chunks ending in an 'ix00' index of them, and the 'indx'
// super index in the stream header points at every 'ix00'.

// No RIFF part, headers and indexes included, grows beyond this.
constexpr int64_t avi_part_limit = int64_t{1} << 30;

// An AVI stream counts its frames in 32 bits.
constexpr int64_t avi_frame_limit = UINT32_MAX;

// The size of file that the super index has room for where the frame count
// is not known ahead: at least 16 TiB.
constexpr int64_t avi_uncounted_file_bytes = int64_t{1} << 44;

// How many frames each part takes, fixed when the file is opened. Every
// part but the first holds later_part_frames. The room reserved for the
// super index is one entry per part: for a count announced ahead, the parts
// it needs, 1 + ceil(frame_count / later_part_frames); where the count is
// not known, the parts of a file of uncounted_file_bytes, or of frame_limit
// frames where that is fewer, and never more than leave room in the first
// part for a frame.
struct AviPartPlan {
    int64_t first_part_frames = 0;     // frames that fit in the first part
    int64_t later_part_frames = 0;     // frames that fit in each 'AVIX' part
    uint32_t super_index_entries = 0;  // parts the reserved super index can list
    bool operator==(const AviPartPlan&) const = default;
};

// How long a frame that has ended waits, at most, before the headers on disk
// count it (frames slower than this wait one frame longer, frames under
// 64 KiB up to 16 frames longer).
constexpr std::chrono::milliseconds avi_update_interval{250};

// What the run leaves at its defaults; the tests make parts and limits
// small so that a few small frames already span several parts and reach
// the limits.
struct AviSettings {
    int64_t part_limit = avi_part_limit;  // at most avi_part_limit
    // None: the headers count the frames only as parts and the file are finished.
    std::optional<std::chrono::milliseconds> update_interval = avi_update_interval;
    int64_t uncounted_file_bytes = avi_uncounted_file_bytes;
    int64_t frame_limit = avi_frame_limit;  // at most avi_frame_limit
};

// The plan for `frame_count` frames of `frame_bytes` stored bytes (none: a
// count not known ahead) in parts of at most settings.part_limit bytes;
// none when the first part cannot hold even one frame.
std::optional<AviPartPlan> plan_avi_parts(int64_t frame_bytes, std::optional<int64_t> frame_count,
                                          const AviSettings& settings);

// The writer's state, its own business: reached only through the functions below.
struct AviWriter;
// Closes the file where it is still open (a run that failed part way leaves
// it so) and frees the writer.
struct AviWriterRelease {
    void operator()(AviWriter* writer) const;
};
using AviWriterHandle = std::unique_ptr<AviWriter, AviWriterRelease>;

// A row as it is stored: 3 * width bytes filled out to a multiple of 4.
inline int64_t avi_stored_row_bytes(int32_t width) { return (3 * int64_t{width} + 3) / 4 * 4; }

// The message of an open that failed.
extern const char avi_open_failed[];

// Creates the file and writes the headers for `frame_count` frames, or,
// where that is std::nullopt, for a count not known ahead (a stream read
// from a pipe): the parts are then begun as the frames come, and the
// frame that no longer fits, beyond the room of the super index or the
// frame limit, fails as a full disk does (avi_begin_frame returns false
// with the message of a failed write; avi_finish_after_failure then
// finishes the file for the whole frames before it). A counted stream that
// cannot hold its frames, a frame that no part can hold, and an output that
// cannot seek back (a pipe, FIFO, socket, terminal or other character
// device) are refused before a byte is written; an existing FIFO, socket
// or device before it is opened, so that the open cannot wait for a reader.
// Always returns a writer; avi_failure tells whether it opened.
AviWriterHandle avi_open(const OutputTarget& target, const FrameGeometry& geometry, uint32_t video_rate,
                         uint32_t video_scale, std::optional<int64_t> frame_count, const AviSettings& settings);
// Frame k (0, 1, 2, ... in order) in pieces, so that it needs no buffer of its
// own: avi_begin_frame, then its rows as stored (avi_stored_row_bytes each,
// filled out with zeros), in as many avi_write_rows as the caller likes, then
// avi_end_frame.
bool avi_begin_frame(AviWriter& writer, int64_t frame_number);
bool avi_write_rows(AviWriter& writer, const uint8_t* stored_rows, size_t bytes);
bool avi_end_frame(AviWriter& writer);
bool avi_close(AviWriter& writer);
// Brings the headers on disk up to the frames that have ended, now, rather
// than at the next update: before the run waits for a while (for a reader
// of its progress lines). False once the writer has failed.
bool avi_update_headers(AviWriter& writer);
// The first failure; its message is null while nothing has failed.
const Failure& avi_failure(const AviWriter& writer);
// After a failure: cuts the file back to its last whole frame and finishes
// it for the frames it holds, with its indexes where there is room; where
// the last part is left without its index, the header shows none. Headers
// and sizes always tell what the file holds.
// The writer's failure stays the first one.
void avi_finish_after_failure(AviWriter& writer);
