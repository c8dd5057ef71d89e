#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// RIFF building blocks: little-endian fields, and chunks written straight to
// a file. A chunk is a four-character code, a 32-bit size and that many
// bytes, followed by one zero byte when the size is odd. A list is a chunk
// whose data start with a second code (its type) and hold further chunks.
// Every writing function returns false when a write or seek failed.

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
bool begin_chunk(std::FILE* file, const char* id, OpenChunk* chunk);
// The same for a list: `id` is "RIFF" or "LIST", `type` its type code.
bool begin_list(std::FILE* file, const char* id, const char* type, OpenChunk* chunk);
// Pads the chunk to an even size, patches its size field and leaves the
// position at the chunk's end. Fails if the size does not fit in 32 bits.
bool end_chunk(std::FILE* file, const OpenChunk& chunk);

// A chunk header with a size known in advance; the data follow separately.
bool write_chunk_header(std::FILE* file, const char* id, uint32_t size);
// A whole small chunk at the current position.
bool write_chunk(std::FILE* file, const char* id, const ChunkBytes& data);

bool write_bytes(std::FILE* file, const void* data, size_t count);
