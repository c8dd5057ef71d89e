// SPDX-License-Identifier: BSD-2-Clause
#include "avi/riff.h"

#include <cerrno>

// Builds small chunks in memory and finishes large ones in the file. The put functions append to a
// byte vector, so the order of calls is the order of bytes on disk. end_chunk serves chunks whose
// data went straight to the file: it derives the size from the current position and goes back to
// fill it in.
void put_u8(ChunkBytes& bytes, uint8_t value) { bytes.push_back(value); }

void put_u16(ChunkBytes& bytes, uint16_t value) {
    // The lowest byte goes first: 0x1234 is stored as 34 12.
    for (int shift = 0; shift < 16; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void put_u32(ChunkBytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void put_u64(ChunkBytes& bytes, uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void put_fourcc(ChunkBytes& bytes, const char* code) { bytes.insert(bytes.end(), code, code + 4); }

void put_zeros(ChunkBytes& bytes, size_t count) { bytes.insert(bytes.end(), count, 0); }

void put_chunk(ChunkBytes& bytes, const char* id, const ChunkBytes& data) {
    put_fourcc(bytes, id);
    put_u32(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The size field leaves the pad byte out: 5 bytes of data give a size of 5 but take 8 + 5 + 1
    // = 14 bytes.
    if (data.size() % 2 != 0) put_u8(bytes, 0);
}

void put_list_head(ChunkBytes& bytes, const char* id, const char* type, int64_t contents_bytes) {
    put_fourcc(bytes, id);
    // The size covers the 4-byte type code but not the id or the size field itself, so 20 bytes of
    // contents give 24.
    put_u32(bytes, static_cast<uint32_t>(4 + contents_bytes));
    put_fourcc(bytes, type);
}

void put_list(ChunkBytes& bytes, const char* id, const char* type, const ChunkBytes& contents) {
    put_list_head(bytes, id, type, static_cast<int64_t>(contents.size()));
    bytes.insert(bytes.end(), contents.begin(), contents.end());
}

void write_chunk_header(OutputFile& out, const char* id, uint32_t size) {
    ChunkBytes header;
    put_fourcc(header, id);
    put_u32(header, size);
    write_bytes(out, header.data(), header.size());
}

// A size that a 32-bit field cannot hold fails the file as a write would.
static void fail_oversized(OutputFile& out) { set_output_error(out, EFBIG); }

void end_chunk(OutputFile& out, const OpenChunk& chunk) {
    int64_t end = output_position(out);
    if (out.failed) return;
    const int64_t size = end - chunk.start - riff_chunk_header_bytes;
    // A start of -1 is a chunk that was never begun, and a negative size means the position lies
    // before the chunk's data.
    if (chunk.start < 0 || size < 0 || size > int64_t{UINT32_MAX}) return fail_oversized(out);
    // The size is fixed before padding: start 100 and end 113 give 5, and the pad then moves the
    // end to 114.
    if (size % 2 != 0) {
        write_bytes(out, "", 1);
        ++end;
    }
    ChunkBytes field;
    put_u32(field, static_cast<uint32_t>(size));
    seek_output(out, chunk.start + 4);
    write_bytes(out, field.data(), field.size());
    // Without this seek the next write would land right after the size field, over the chunk's own
    // data.
    seek_output(out, end);
}
