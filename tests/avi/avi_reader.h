// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// An AVI reader of our own, independent of the writer: it walks the RIFF
// tree, decodes the header chunks field by field, resolves the three kinds of
// index into frame positions and notes every structural fault it meets.
// It reads chunk headers and indexes only, so files of any size are cheap.

#include <cstdint>
#include <string>
#include <vector>

struct RiffChunk {
    std::string id;
    std::string type;   // lists ("RIFF", "LIST") only
    int64_t at = 0;     // file position of the id
    uint32_t size = 0;  // declared data size
    std::vector<RiffChunk> children;  // lists only
};

struct MainHeader {
    uint32_t micro_sec_per_frame, max_bytes_per_sec, padding_granularity, flags, total_frames, initial_frames,
        streams, suggested_buffer_size, width, height;
    uint32_t reserved[4];
};

struct StreamHeader {
    std::string type, handler;
    uint32_t flags;
    uint16_t priority, language;
    uint32_t initial_frames, scale, rate, start, length, suggested_buffer_size, quality, sample_size;
    int16_t left, top, right, bottom;
};

struct BitmapInfo {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bit_count;
    uint32_t compression, size_image;
    int32_t x_pels_per_meter, y_pels_per_meter;
    uint32_t clr_used, clr_important;
};

// One frame as an index or the movi lists give it.
struct FrameRef {
    int64_t data_at = 0;  // file position of the frame's bytes
    uint32_t size = 0;
    bool key_frame = false;
    bool operator==(const FrameRef&) const = default;
};

struct SuperIndexEntry {
    uint64_t offset;
    uint32_t size, duration;
};

struct AviContents {
    int64_t file_size = 0;
    std::vector<RiffChunk> top;  // the RIFF parts, in file order
    MainHeader avih{};
    StreamHeader strh{};
    BitmapInfo strf{};
    uint32_t dmlh_total_frames = 0;
    std::vector<SuperIndexEntry> super_index;  // the entries in use
    uint32_t super_index_room = 0;             // entries the chunk has room for
    std::vector<std::vector<FrameRef>> movi_frames;  // per part, the '00db' chunks in order
    bool has_legacy_index = false;                   // the first part holds an idx1
    std::vector<FrameRef> legacy_index;              // from idx1
    std::vector<std::vector<FrameRef>> part_indexes; // per super index entry, from its ix00
    std::vector<std::string> problems;               // faults, empty for a sound file
    std::vector<std::string> lags;                   // headers behind the file, empty for a finished one
};

// Reads the file and notes every fault: of the structure, and of headers or
// indexes that claim what the file lacks. A sound file declares in strh and
// dmlh the frames of all its movi lists and in avih those of the first;
// each of its idx1 and ix00 indexes lists exactly the frames of its part;
// where every part that holds frames has its ix00, AVIF_HASINDEX is set
// exactly when the first part holds an idx1 and the super index lists
// every part (but an empty last one); where one has none (a part left
// unindexed when there was no room for its index), the header shows no
// index at all, AVIF_HASINDEX clear and the super index empty, and the
// indexes the file holds stay unlisted; the parts fill the file to its end.
//
// Headers that lag behind the file, as a writer stopped between two of its
// updates leaves them, are noted as lags rather than faults: counts below
// the frames held, an idx1 not yet flagged, an ix00 not yet in the super
// index (and a super index that leaves out more than the last part), an
// index still shown while a part holds frames without one, the last part's
// movi list grown past the part's end, and bytes after the last part
// (frames or indexes not yet taken in). Such a file claims nothing it
// lacks; a finished one has no lags.
AviContents read_avi(const std::string& path);

// The frames of all movi lists, in file order.
std::vector<FrameRef> frames_present(const AviContents& avi);

// The chunk tree in one line, lists in brackets and runs of one id counted:
// "RIFF:AVI [LIST:hdrl [avih ...] LIST:movi [00db*3 ix00] idx1]".
std::string outline(const std::vector<RiffChunk>& chunks);

// `size` bytes from `at` of the file.
std::vector<uint8_t> read_bytes_at(const std::string& path, int64_t at, uint32_t size);

// Every frame in file order, as the super index lists them.
std::vector<FrameRef> indexed_frames(const AviContents& avi);
