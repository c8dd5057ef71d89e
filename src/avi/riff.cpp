#include "avi/riff.h"

#include "common/file_io.h"

void put_u8(ChunkBytes& bytes, uint8_t value) { bytes.push_back(value); }

void put_u16(ChunkBytes& bytes, uint16_t value) {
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

bool write_bytes(std::FILE* file, const void* data, size_t count) {
    return count == 0 || std::fwrite(data, 1, count, file) == count;
}

bool write_chunk_header(std::FILE* file, const char* id, uint32_t size) {
    ChunkBytes header;
    put_fourcc(header, id);
    put_u32(header, size);
    return write_bytes(file, header.data(), header.size());
}

bool begin_chunk(std::FILE* file, const char* id, OpenChunk* chunk) {
    chunk->start = position_of(file);
    return chunk->start >= 0 && write_chunk_header(file, id, 0);
}

bool begin_list(std::FILE* file, const char* id, const char* type, OpenChunk* chunk) {
    return begin_chunk(file, id, chunk) && write_bytes(file, type, 4);
}

bool end_chunk(std::FILE* file, const OpenChunk& chunk) {
    int64_t end = position_of(file);
    if (chunk.start < 0 || end < chunk.start + riff_chunk_header_bytes) return false;
    const int64_t size = end - chunk.start - riff_chunk_header_bytes;
    if (size > int64_t{UINT32_MAX}) return false;
    if (size % 2 != 0) {
        if (!write_bytes(file, "", 1)) return false;
        ++end;
    }
    ChunkBytes field;
    put_u32(field, static_cast<uint32_t>(size));
    return seek_to(file, chunk.start + 4) && write_bytes(file, field.data(), field.size()) && seek_to(file, end);
}

bool write_chunk(std::FILE* file, const char* id, const ChunkBytes& data) {
    if (data.size() > UINT32_MAX) return false;
    const bool odd = data.size() % 2 != 0;
    return write_chunk_header(file, id, static_cast<uint32_t>(data.size())) &&
           write_bytes(file, data.data(), data.size()) && (!odd || write_bytes(file, "", 1));
}
