// SPDX-License-Identifier: BSD-2-Clause
#include "avi/avi_headers.h"

#include <algorithm>

#include "avi/avi_writer.h"

namespace {

// The first two go into the flags of avih, the third into each idx1 entry. AVIF_HASINDEX and
// AVIIF_KEYFRAME share the value 0x10 but belong to different fields.
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint8_t AVI_INDEX_OF_INDEXES = 0;
constexpr uint8_t AVI_INDEX_OF_CHUNKS = 1;

// Data sizes of the fixed chunks and of the heads of the indexes.
constexpr int64_t main_header_bytes = 56;
// These sizes must equal what the builders below put, field for field: the part planning and the
// split of the file's first write count on them.
constexpr int64_t stream_header_bytes = 56;
constexpr int64_t bitmap_info_bytes = 40;
constexpr int64_t odml_header_bytes = 248;
constexpr int64_t super_index_head_bytes = 24;
constexpr int64_t chunk_index_head_bytes = 24;

// Clamps instead of wrapping, so a huge rate or frame cannot show up in the header as a small
// number.
uint32_t saturated_u32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

// rcFrame holds 16-bit signed coordinates.
uint16_t rect_coordinate(int32_t value) { return static_cast<uint16_t>(std::min<int32_t>(value, INT16_MAX)); }

// `flags`: AVIF_HASINDEX where the first part ends in an idx1.
ChunkBytes main_header(const AviStream& s, uint32_t first_part_frames, uint32_t flags) {
    // Rounded to nearest by adding half the divisor: at 2997 / 100, 100001498 / 2997 gives 33367,
    // where plain truncation would give 33366. Rate and scale must both be nonzero, as each is a
    // divisor here.
    const uint64_t microseconds = (uint64_t{1000000} * s.scale + s.rate / 2) / s.rate;
    // Rounded up, so the declared maximum is not below the real rate: 18300-byte frames at 30000 /
    // 1001 need 548451.5 bytes a second and declare 548452.
    const uint64_t bytes_per_second = (static_cast<uint64_t>(s.frame_bytes) * s.rate + s.scale - 1) / s.scale;
    ChunkBytes b;
    put_u32(b, saturated_u32(microseconds));      // dwMicroSecPerFrame
    put_u32(b, saturated_u32(bytes_per_second));  // dwMaxBytesPerSec
    put_u32(b, 0);                                // dwPaddingGranularity
    put_u32(b, flags | AVIF_ISINTERLEAVED);
    put_u32(b, first_part_frames);  // dwTotalFrames: what AVI 1.0 readers find
    put_u32(b, 0);                  // dwInitialFrames
    put_u32(b, 1);                  // dwStreams
    put_u32(b, static_cast<uint32_t>(s.frame_bytes));  // dwSuggestedBufferSize
    put_u32(b, static_cast<uint32_t>(s.width));
    put_u32(b, static_cast<uint32_t>(s.height));
    put_zeros(b, 16);  // dwReserved
    return b;
}

ChunkBytes stream_header(const AviStream& s, uint32_t frames) {
    ChunkBytes b;
    put_fourcc(b, "vids");
    put_fourcc(b, "DIB ");
    put_u32(b, 0);  // dwFlags
    put_u16(b, 0);  // wPriority
    put_u16(b, 0);  // wLanguage
    put_u32(b, 0);  // dwInitialFrames
    put_u32(b, s.scale);
    put_u32(b, s.rate);
    put_u32(b, 0);  // dwStart
    // dwLength, counted in frames over every part, unlike dwTotalFrames in avih, which covers the
    // first part alone.
    put_u32(b, frames);
    put_u32(b, static_cast<uint32_t>(s.frame_bytes));  // dwSuggestedBufferSize
    put_u32(b, UINT32_MAX);                            // dwQuality: default
    put_u32(b, static_cast<uint32_t>(s.frame_bytes));  // dwSampleSize
    put_u16(b, 0);                                     // rcFrame left, top, right, bottom
    put_u16(b, 0);
    put_u16(b, rect_coordinate(s.width));
    put_u16(b, rect_coordinate(s.height));
    return b;
}

// BITMAPINFOHEADER of a bottom-up 24-bit BI_RGB bitmap.
ChunkBytes bitmap_info(const AviStream& s) {
    ChunkBytes b;
    put_u32(b, 40);  // biSize
    put_u32(b, static_cast<uint32_t>(s.width));
    // A positive height is what marks the rows as stored bottom up.
    put_u32(b, static_cast<uint32_t>(s.height));
    put_u16(b, 1);   // biPlanes
    put_u16(b, 24);  // biBitCount
    put_u32(b, 0);   // biCompression: BI_RGB
    put_u32(b, static_cast<uint32_t>(s.frame_bytes));  // biSizeImage
    put_zeros(b, 16);  // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant
    return b;
}

// 'indx': one entry for each listed part, the rest of the reserved room zero.
ChunkBytes super_index(std::span<const AviPart> listed, uint32_t room) {
    // The listed parts must not outnumber `room`, or the unsigned subtraction for the zero fill
    // wraps round. The writer keeps to this by refusing a frame that would need a part beyond the
    // room.
    ChunkBytes b;
    put_u16(b, 4);  // wLongsPerEntry
    put_u8(b, 0);   // bIndexSubType
    put_u8(b, AVI_INDEX_OF_INDEXES);
    put_u32(b, static_cast<uint32_t>(listed.size()));  // nEntriesInUse
    put_fourcc(b, avi_frame_chunk_id);
    put_zeros(b, 12);  // dwReserved
    for (const AviPart& part : listed) {
        // Counted from the start of the file, unlike the offsets inside ix00 and idx1, which count
        // from the part's own movi base.
        put_u64(b, static_cast<uint64_t>(part.index_at));
        // The size takes in the ix00 chunk's own 8-byte header, not just its data.
        put_u32(b, static_cast<uint32_t>(avi_chunk_index_bytes(part.frames)));
        put_u32(b, part.frames);  // dwDuration
    }
    // With room for 5 parts and 2 listed, 48 zero bytes follow, so the chunk keeps its size as
    // parts are added and can be overwritten in place.
    put_zeros(b, static_cast<size_t>(avi_super_index_entry_bytes) * (room - listed.size()));
    return b;
}

ChunkBytes odml_header(uint32_t total_frames) {
    ChunkBytes b;
    put_u32(b, total_frames);
    put_zeros(b, odml_header_bytes - 4);
    return b;
}

}  // namespace

AviStream avi_stream_of(const FrameGeometry& g, uint32_t rate, uint32_t scale) {
    return AviStream{g.width, g.height, rate, scale, avi_stored_row_bytes(g.width) * g.height};
}

// Built from the inside out, since each chunk or list states its size ahead of its contents. avih
// must stay first in hdrl and strh first in strl, because avi_stream_header_end counts the bytes
// in that order.
ChunkBytes avi_header_list(const AviStream& stream, const AviHeaderCounts& counts) {
    ChunkBytes strl;
    put_chunk(strl, "strh", stream_header(stream, counts.total_frames));
    put_chunk(strl, "strf", bitmap_info(stream));
    put_chunk(strl, "indx", super_index(counts.listed, counts.super_index_room));
    ChunkBytes odml;
    put_chunk(odml, "dmlh", odml_header(counts.total_frames));
    ChunkBytes hdrl;
    const uint32_t flags = counts.listed.empty() ? 0 : AVIF_HASINDEX;
    put_chunk(hdrl, "avih", main_header(stream, counts.first_part_frames, flags));
    put_list(hdrl, "LIST", "strl", strl);
    put_list(hdrl, "LIST", "odml", odml);
    ChunkBytes list;
    put_list(list, "LIST", "hdrl", hdrl);
    return list;
}

ChunkBytes avi_chunk_index_head(uint32_t frames, int64_t movi_base) {
    ChunkBytes head;
    // Two 32-bit values an entry, offset and size, matching the 8 bytes of
    // avi_chunk_index_entry_bytes.
    put_u16(head, 2);  // wLongsPerEntry
    put_u8(head, 0);   // bIndexSubType
    put_u8(head, AVI_INDEX_OF_CHUNKS);
    put_u32(head, frames);
    put_fourcc(head, avi_frame_chunk_id);
    put_u64(head, static_cast<uint64_t>(movi_base));
    put_u32(head, 0);  // dwReserved
    return head;
}

// The size's top bit is clear: a key frame.
void put_chunk_index_entry(ChunkBytes& bytes, uint32_t data_offset, uint32_t frame_bytes) {
    // Points at the pixel data, 8 bytes past the chunk start that idx1 gives: the first frame of a
    // part has offset 12 here and 4 there.
    put_u32(bytes, data_offset);
    put_u32(bytes, frame_bytes);
}

void put_legacy_index_entry(ChunkBytes& bytes, uint32_t chunk_offset, uint32_t frame_bytes) {
    put_fourcc(bytes, avi_frame_chunk_id);
    put_u32(bytes, AVIIF_KEYFRAME);
    put_u32(bytes, chunk_offset);
    put_u32(bytes, frame_bytes);
}

int64_t avi_first_part_fixed_bytes(int64_t super_index_room) {
    // Must mirror the chunks actually written, or a planned part could outgrow its limit. The
    // fixed pieces add up to 564 bytes, and each reserved super index entry adds 16, so room for 4
    // parts gives 628.
    return riff_list_header_bytes                                        // RIFF 'AVI '
           + riff_list_header_bytes                                      // LIST 'hdrl'
           + riff_chunk_header_bytes + main_header_bytes                 // avih
           + riff_list_header_bytes                                      // LIST 'strl'
           + riff_chunk_header_bytes + stream_header_bytes               // strh
           + riff_chunk_header_bytes + bitmap_info_bytes                 // strf
           + riff_chunk_header_bytes + super_index_head_bytes            // indx
           + avi_super_index_entry_bytes * super_index_room              //
           + riff_list_header_bytes                                      // LIST 'odml'
           + riff_chunk_header_bytes + odml_header_bytes                 // dmlh
           + riff_list_header_bytes                                      // LIST 'movi'
           + riff_chunk_header_bytes + chunk_index_head_bytes            // ix00
           + riff_chunk_header_bytes;                                    // idx1
}

int64_t avi_stream_header_end() {
    // The three list heads are RIFF, hdrl and strl: 36 + 16 + 112 = 164 bytes. The writer ends its
    // first write here, so that a failure before or after this point gets its own message.
    return 3 * riff_list_header_bytes + 2 * riff_chunk_header_bytes + main_header_bytes + stream_header_bytes;
}

// No idx1 is counted, as only the first part carries one.
int64_t avi_later_part_fixed_bytes() { return 2 * riff_list_header_bytes + avi_chunk_index_bytes(0); }

int64_t avi_chunk_index_bytes(int64_t frames) {
    // For 100 frames this is 8 + 24 + 800 = 832 bytes; for 0 frames, just the 32 bytes of the
    // heads.
    return riff_chunk_header_bytes + chunk_index_head_bytes + avi_chunk_index_entry_bytes * frames;
}
