// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "avi/riff.h"
#include "common/frame_geometry.h"

// The AVI writer's header and index chunks, byte for byte, built from plain
// values: what the stream declares, the counts and the finished parts. Only
// the writer includes this file.

// What the stream declares; fixed when the file is opened.
struct AviStream {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rate = 0;
    uint32_t scale = 0;
    int64_t frame_bytes = 0;  // one stored frame: rows filled out to a multiple of 4
};

AviStream avi_stream_of(const FrameGeometry& geometry, uint32_t rate, uint32_t scale);

// A finished part, as the super index lists it.
struct AviPart {
    int64_t index_at = 0;  // file position of its 'ix00' chunk
    uint32_t frames = 0;
};

// What LIST 'hdrl' tells at one moment.
struct AviHeaderCounts {
    uint32_t total_frames = 0;       // strh and dmlh: every part
    uint32_t first_part_frames = 0;  // avih: what AVI 1.0 readers find
    std::span<const AviPart> listed;  // the parts the super index lists
    uint32_t super_index_room = 0;    // entries reserved, listed or not
};

// LIST 'hdrl' whole. Its size depends only on the super index room, so the
// writer rewrites it in place. AVIF_HASINDEX is set where parts are listed:
// the first part's idx1 then exists too.
ChunkBytes avi_header_list(const AviStream& stream, const AviHeaderCounts& counts);

// The head of an 'ix00' of `frames` frames whose offsets count from `movi_base`.
ChunkBytes avi_chunk_index_head(uint32_t frames, int64_t movi_base);
// One entry of an 'ix00': a key frame whose data start `data_offset` after movi_base.
void put_chunk_index_entry(ChunkBytes& bytes, uint32_t data_offset, uint32_t frame_bytes);
// One entry of the 'idx1' of AVI 1.0: a key frame whose chunk starts `chunk_offset` after movi_base.
void put_legacy_index_entry(ChunkBytes& bytes, uint32_t chunk_offset, uint32_t frame_bytes);

// The code of a frame chunk: stream 0, an uncompressed bitmap.
inline constexpr char avi_frame_chunk_id[] = "00db";

// Data sizes of one entry of each index.
constexpr int64_t avi_super_index_entry_bytes = 16;
constexpr int64_t avi_chunk_index_entry_bytes = 8;
constexpr int64_t avi_legacy_index_entry_bytes = 16;

// Bytes of the first part that do not grow with its frames: headers, list
// heads, index heads and the super index room.
int64_t avi_first_part_fixed_bytes(int64_t super_index_room);
// The file's first bytes up to the stream header's end: RIFF 'AVI ', LIST
// 'hdrl', avih, LIST 'strl' and strh.
int64_t avi_stream_header_end();
// RIFF 'AVIX', LIST 'movi' and the head of its ix00.
int64_t avi_later_part_fixed_bytes();
// The whole 'ix00' chunk of a part of `frames` frames.
int64_t avi_chunk_index_bytes(int64_t frames);
