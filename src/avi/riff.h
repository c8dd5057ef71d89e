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

// Bytes that a chunk header and a list header take in the file.
constexpr int64_t riff_chunk_header_bytes = 8;
constexpr int64_t riff_list_header_bytes = 12;

// A chunk or list whose size is known only when it ends.
struct OpenChunk {
    int64_t start = -1;  // file position of its four-character code
};

// Writes the header of a chunk whose size is patched in by end_chunk.
void begin_chunk(OutputFile& out, const char* id, OpenChunk* chunk);
// The same for a list: `id` is "RIFF" or "LIST", `type` its type code.
void begin_list(OutputFile& out, const char* id, const char* type, OpenChunk* chunk);
// Pads the chunk to an even size, patches its size field and leaves the
// position at the chunk's end. Fails if the size does not fit in 32 bits.
void end_chunk(OutputFile& out, const OpenChunk& chunk);

// A chunk header with a size known in advance; the data follow separately.
void write_chunk_header(OutputFile& out, const char* id, uint32_t size);
// A whole small chunk at the current position.
void write_chunk(OutputFile& out, const char* id, const ChunkBytes& data);
