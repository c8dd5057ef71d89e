// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <vector>

#include "common/output_file.h"

// RIFF building blocks: little-endian fields, and chunks written straight to
// a file. A chunk is a four-character code, a 32-bit size and that many
// bytes, followed by one zero byte when the size is odd. A list is a chunk
// whose data start with a second code (its type) and hold further chunks.
// The writing functions leave a failure in the file's error state.

// The contents of one small chunk, built field by field in file order.
using ChunkBytes = std::vector<uint8_t>;

void put_u8(ChunkBytes& bytes, uint8_t value);
void put_u16(ChunkBytes& bytes, uint16_t value);
void put_u32(ChunkBytes& bytes, uint32_t value);
void put_u64(ChunkBytes& bytes, uint64_t value);
// The first four characters of `code`.
void put_fourcc(ChunkBytes& bytes, const char* code);
void put_zeros(ChunkBytes& bytes, size_t count);
// A whole chunk: its header, `data`, and the pad byte of an odd size.
void put_chunk(ChunkBytes& bytes, const char* id, const ChunkBytes& data);
// The head of a list whose contents take `contents_bytes` after its type:
// `id` is "RIFF" or "LIST", `type` its type code.
void put_list_head(ChunkBytes& bytes, const char* id, const char* type, int64_t contents_bytes);
// A whole list: its head and `contents`.
void put_list(ChunkBytes& bytes, const char* id, const char* type, const ChunkBytes& contents);

// Bytes that a chunk header and a list header take in the file.
constexpr int64_t riff_chunk_header_bytes = 8;
constexpr int64_t riff_list_header_bytes = 12;

// A chunk or list whose size is known only when it ends.
struct OpenChunk {
    int64_t start = -1;  // file position of its four-character code
};

// Pads the chunk to an even size, patches its size field to end at the
// current position and leaves the position at the chunk's end. Fails if the
// size does not fit in 32 bits. A chunk may be ended again as it grows.
void end_chunk(OutputFile& out, const OpenChunk& chunk);

// A chunk header with a size known in advance; the data follow separately.
void write_chunk_header(OutputFile& out, const char* id, uint32_t size);
