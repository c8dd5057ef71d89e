// SPDX-License-Identifier: BSD-2-Clause
#include "avi/avi_writer.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "avi/riff.h"
#include "common/first_failure.h"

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
    bool part_open = false;
    int64_t part_frames = 0;
    OpenChunk riff, movi;
};

using Clock = std::chrono::steady_clock;

struct AviWriter {
    OutputFile out;  // closed by avi_close, or when the writer is released
    Failure failure;  // the first failure; every operation after it is refused
    AviStream stream;
    AviSettings settings;
    AviPartPlan plan;
    // The part being written, if one is (between a full part and the next
    // frame none is), and the ones finished before it.
    bool part_open = false;
    OpenChunk riff;
    OpenChunk movi;
    int64_t part_frames = 0;
    std::vector<AviPart> parts;
    int64_t frames_written = 0;
    // Bytes still to come of the frame begun, 0 between frames.
    int64_t frame_bytes_left = 0;
    AviWholePoint whole;
    // When the headers on disk last caught up with the frames, and how many
    // frames are still to end before the clock is read again.
    Clock::time_point published_at;
    int frames_to_clock_check = 1;
};

void AviWriterRelease::operator()(AviWriter* writer) const { delete writer; }

namespace {

const char frame_chunk_id[] = "00db";  // stream 0, uncompressed bitmap

constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint8_t AVI_INDEX_OF_INDEXES = 0;
constexpr uint8_t AVI_INDEX_OF_CHUNKS = 1;

// Data sizes of the fixed chunks and of one entry of each index.
constexpr int64_t main_header_bytes = 56;
constexpr int64_t stream_header_bytes = 56;
constexpr int64_t bitmap_info_bytes = 40;
constexpr int64_t odml_header_bytes = 248;
constexpr int64_t super_index_head_bytes = 24;
constexpr int64_t super_index_entry_bytes = 16;
constexpr int64_t chunk_index_head_bytes = 24;
constexpr int64_t chunk_index_entry_bytes = 8;
constexpr int64_t legacy_index_entry_bytes = 16;

// Bytes of the first part that do not grow with its frames.
int64_t first_part_fixed_bytes(int64_t super_index_entries) {
    return riff_list_header_bytes                                        // RIFF 'AVI '
           + riff_list_header_bytes                                      // LIST 'hdrl'
           + riff_chunk_header_bytes + main_header_bytes                 // avih
           + riff_list_header_bytes                                      // LIST 'strl'
           + riff_chunk_header_bytes + stream_header_bytes               // strh
           + riff_chunk_header_bytes + bitmap_info_bytes                 // strf
           + riff_chunk_header_bytes + super_index_head_bytes            // indx
           + super_index_entry_bytes * super_index_entries               //
           + riff_list_header_bytes                                      // LIST 'odml'
           + riff_chunk_header_bytes + odml_header_bytes                 // dmlh
           + riff_list_header_bytes                                      // LIST 'movi'
           + riff_chunk_header_bytes + chunk_index_head_bytes            // ix00
           + riff_chunk_header_bytes;                                    // idx1
}

// RIFF 'AVIX', LIST 'movi' and the head of its ix00.
constexpr int64_t later_part_fixed_bytes =
    2 * riff_list_header_bytes + riff_chunk_header_bytes + chunk_index_head_bytes;

int64_t frames_fitting(int64_t room, int64_t bytes_per_frame) {
    return room < 0 ? 0 : room / bytes_per_frame;
}

AviStream stream_of(const FrameGeometry& g, uint32_t rate, uint32_t scale) {
    AviStream s;
    s.width = g.width;
    s.height = g.height;
    s.rate = rate;
    s.scale = scale;
    s.row_bytes = 3 * int64_t{g.width};
    s.stored_row_bytes = avi_stored_row_bytes(g.width);
    s.frame_bytes = s.stored_row_bytes * g.height;
    return s;
}

uint32_t saturated_u32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

// rcFrame holds 16-bit signed coordinates.
uint16_t rect_coordinate(int32_t value) { return static_cast<uint16_t>(std::min<int32_t>(value, INT16_MAX)); }

// `flags`: AVIF_HASINDEX where the first part ends in an idx1.
ChunkBytes main_header(const AviStream& s, uint32_t first_part_frames, uint32_t flags) {
    const uint64_t microseconds = (uint64_t{1000000} * s.scale + s.rate / 2) / s.rate;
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
    put_u32(b, static_cast<uint32_t>(s.height));
    put_u16(b, 1);   // biPlanes
    put_u16(b, 24);  // biBitCount
    put_u32(b, 0);   // biCompression: BI_RGB
    put_u32(b, static_cast<uint32_t>(s.frame_bytes));  // biSizeImage
    put_zeros(b, 16);  // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant
    return b;
}

// 'indx': one entry for each of the first `listed` finished parts, the rest
// of the reserved room zero.
ChunkBytes super_index(const AviWriter& w, size_t listed) {
    ChunkBytes b;
    put_u16(b, 4);  // wLongsPerEntry
    put_u8(b, 0);   // bIndexSubType
    put_u8(b, AVI_INDEX_OF_INDEXES);
    put_u32(b, static_cast<uint32_t>(listed));  // nEntriesInUse
    put_fourcc(b, frame_chunk_id);
    put_zeros(b, 12);  // dwReserved
    for (const AviPart& part : std::span(w.parts).first(listed)) {
        put_u64(b, static_cast<uint64_t>(part.index_at));
        put_u32(b, static_cast<uint32_t>(riff_chunk_header_bytes + chunk_index_head_bytes +
                                         chunk_index_entry_bytes * part.frames));
        put_u32(b, part.frames);  // dwDuration
    }
    put_zeros(b, static_cast<size_t>(super_index_entry_bytes) * (w.plan.super_index_entries - listed));
    return b;
}

ChunkBytes odml_header(uint32_t total_frames) {
    ChunkBytes b;
    put_u32(b, total_frames);
    put_zeros(b, odml_header_bytes - 4);
    return b;
}

int64_t first_part_frames(const AviWriter& w) {
    return w.parts.empty() ? w.part_frames : w.parts.front().frames;
}

// The finished parts whose indexes the header shows: all of them, or none
// where a part that holds frames has no index (being written, or left
// without room for its index). Readers that trust an index do not look
// beyond it (GStreamer reads only the parts the super index lists, or with
// AVIF_HASINDEX only the first part's idx1), so a partial index would hide
// frames; with none shown they find every frame by walking the file. The
// indexes themselves stay in their parts, unlisted.
size_t shown_indexes(const AviWriter& w) { return w.part_open && w.part_frames > 0 ? 0 : w.parts.size(); }

// LIST 'hdrl' whole, as the writer's state has it: counting the frames
// written, and with the indexes shown: the super index lists them, and
// AVIF_HASINDEX flags the first part's idx1. Its size never changes, so it
// is rewritten in place.
ChunkBytes header_list(const AviWriter& w) {
    const size_t listed = shown_indexes(w);
    const auto total = static_cast<uint32_t>(w.frames_written);
    ChunkBytes strl;
    put_chunk(strl, "strh", stream_header(w.stream, total));
    put_chunk(strl, "strf", bitmap_info(w.stream));
    put_chunk(strl, "indx", super_index(w, listed));
    ChunkBytes odml;
    put_chunk(odml, "dmlh", odml_header(total));
    ChunkBytes hdrl;
    const uint32_t flags = listed > 0 ? AVIF_HASINDEX : 0;
    put_chunk(hdrl, "avih", main_header(w.stream, static_cast<uint32_t>(first_part_frames(w)), flags));
    put_list(hdrl, "LIST", "strl", strl);
    put_list(hdrl, "LIST", "odml", odml);
    ChunkBytes list;
    put_list(list, "LIST", "hdrl", hdrl);
    return list;
}

// A phase that wrote nothing wrong keeps the writer going; the first failed
// one names the failure, and every later phase is refused.
bool phase_done(AviWriter& w, const char* message) { return step_succeeded(w.failure, w.out, message); }

// A request the stream cannot take: a frame out of order or of the wrong
// size, or more than the stream can hold.
bool refuse(AviWriter& w, const char* message, const std::string& reason) {
    return keep_first_failure(w.failure, message, w.out.name + ": " + reason);
}

// The start of the file: RIFF 'AVI ', the header list and an empty LIST
// 'movi', every size true, so that the file claims no frame until one is
// there. Written in two pieces, as creating the stream and setting its
// format wrote them, each failing with its own message.
bool write_file_start(AviWriter& w, const char* creation_failed, const char* format_failed) {
    const ChunkBytes hdrl = header_list(w);
    ChunkBytes start;
    put_list_head(start, "RIFF", "AVI ", static_cast<int64_t>(hdrl.size()) + riff_list_header_bytes);
    start.insert(start.end(), hdrl.begin(), hdrl.end());
    w.movi.start = static_cast<int64_t>(start.size());
    put_list_head(start, "LIST", "movi", 0);
    w.riff.start = 0;
    w.part_open = true;
    // Up to the stream header's end: RIFF, LIST hdrl, avih, LIST strl, strh.
    const size_t stream_header_end = 3 * riff_list_header_bytes + 2 * riff_chunk_header_bytes + main_header_bytes +
                                     stream_header_bytes;
    write_bytes(w.out, start.data(), stream_header_end);
    if (!phase_done(w, creation_failed)) return false;
    write_bytes(w.out, start.data() + stream_header_end, start.size() - stream_header_end);
    return phase_done(w, format_failed);
}

// Writes an index chunk: its head, then `count` entries from put_entry(bytes, i),
// a block at a time so that a part's index never sits in memory whole.
template <typename PutEntry>
void write_index(OutputFile& out, const char* id, const ChunkBytes& head, int64_t count, int64_t entry_bytes,
                 PutEntry put_entry) {
    const int64_t size = static_cast<int64_t>(head.size()) + count * entry_bytes;
    write_chunk_header(out, id, static_cast<uint32_t>(size));
    write_bytes(out, head.data(), head.size());
    ChunkBytes block;
    for (int64_t i = 0; i < count && !out.failed; ++i) {
        put_entry(block, i);
        if (block.size() >= 65536 || i + 1 == count) {
            write_bytes(out, block.data(), block.size());
            block.clear();
        }
    }
}

// Frame i of the part starts this many bytes after the 'movi' code, which is
// where both indexes count from.
int64_t frame_offset_in_movi(const AviWriter& w, int64_t i) {
    return 4 + i * (riff_chunk_header_bytes + w.stream.frame_bytes);
}

int64_t movi_base(const AviWriter& w) { return w.movi.start + riff_chunk_header_bytes; }

// 'ix00': the part's frames, by the offset of their data from movi_base.
void write_chunk_index(AviWriter& w) {
    ChunkBytes head;
    put_u16(head, 2);  // wLongsPerEntry
    put_u8(head, 0);   // bIndexSubType
    put_u8(head, AVI_INDEX_OF_CHUNKS);
    put_u32(head, static_cast<uint32_t>(w.part_frames));
    put_fourcc(head, frame_chunk_id);
    put_u64(head, static_cast<uint64_t>(movi_base(w)));
    put_u32(head, 0);  // dwReserved
    const auto frame_size = static_cast<uint32_t>(w.stream.frame_bytes);  // top bit clear: a key frame
    write_index(w.out, "ix00", head, w.part_frames, chunk_index_entry_bytes, [&](ChunkBytes& b, int64_t i) {
        put_u32(b, static_cast<uint32_t>(frame_offset_in_movi(w, i) + riff_chunk_header_bytes));
        put_u32(b, frame_size);
    });
}

// 'idx1' of AVI 1.0: the first part's frames, by the offset of their chunk from movi_base.
void write_legacy_index(AviWriter& w) {
    const auto frame_size = static_cast<uint32_t>(w.stream.frame_bytes);
    write_index(w.out, "idx1", {}, w.part_frames, legacy_index_entry_bytes, [&](ChunkBytes& b, int64_t i) {
        put_fourcc(b, frame_chunk_id);
        put_u32(b, AVIIF_KEYFRAME);
        put_u32(b, static_cast<uint32_t>(frame_offset_in_movi(w, i)));
        put_u32(b, frame_size);
    });
}

// The file as it stands holds whole frames and nothing after them: a point
// that a failed writer can go back to. Noted only where nothing has failed.
void note_whole_point(AviWriter& w) {
    const int64_t end = output_position(w.out);
    if (end >= 0) w.whole = AviWholePoint{end, w.parts.size(), w.part_open, w.part_frames, w.riff, w.movi};
}

void go_back_to_whole_point(AviWriter& w) {
    w.parts.resize(w.whole.parts);
    w.part_open = w.whole.part_open;
    w.part_frames = w.whole.part_frames;
    w.riff = w.whole.riff;
    w.movi = w.whole.movi;
    w.frame_bytes_left = 0;
}

// Brings the headers on disk up to the frames written, which are all on disk
// already: first the sizes of the part being written, so that they take in
// its last frames, then the header list, so that nothing is counted before
// it lies inside its part. A file cut off at any moment, even halfway
// through, claims nothing it lacks: counts only grow, and an index is
// listed only once it is whole.
void publish(AviWriter& w) {
    if (w.part_open) {
        end_chunk(w.out, w.movi);
        end_chunk(w.out, w.riff);
    }
    const int64_t end = output_position(w.out);
    const ChunkBytes hdrl = header_list(w);
    seek_output(w.out, riff_list_header_bytes);
    write_bytes(w.out, hdrl.data(), hdrl.size());
    seek_output(w.out, end);
    w.published_at = Clock::now();
}

// Whether the frames that ended since the last publish have waited long
// enough. The clock is read after every frame of 64 KiB or more, and about
// once per 64 KiB of smaller frames, but at least every 16th: for small
// frames, reading it after each would cost more than the updates.
bool publish_due(AviWriter& w) {
    if (!w.settings.update_interval || --w.frames_to_clock_check > 0) return false;
    w.frames_to_clock_check = static_cast<int>(std::clamp<int64_t>(65536 / w.stream.frame_bytes, 1, 16));
    return Clock::now() - w.published_at >= *w.settings.update_interval;
}

// The part's indexes after its frames, then the sizes that take them in;
// the header list names them only at the next publish.
void finish_part(AviWriter& w) {
    AviPart part;
    part.index_at = output_position(w.out);
    part.frames = static_cast<uint32_t>(w.part_frames);
    const bool first = w.parts.empty();
    write_chunk_index(w);
    end_chunk(w.out, w.movi);
    if (first) write_legacy_index(w);
    end_chunk(w.out, w.riff);
    if (w.out.failed) return;
    w.parts.push_back(part);
    w.part_open = false;
    w.part_frames = 0;
}

// The part being written finished, and the header list telling all.
void finish_file(AviWriter& w) {
    if (w.part_open) finish_part(w);
    publish(w);
}

// RIFF 'AVIX' and its LIST 'movi', empty, in one write with their true sizes.
void begin_later_part(AviWriter& w) {
    ChunkBytes heads;
    put_list_head(heads, "RIFF", "AVIX", riff_list_header_bytes);
    put_list_head(heads, "LIST", "movi", 0);
    w.riff.start = output_position(w.out);
    w.movi.start = w.riff.start + riff_list_header_bytes;
    write_bytes(w.out, heads.data(), heads.size());
    w.part_open = true;
}

int64_t capacity_of_current_part(const AviWriter& w) {
    return w.parts.empty() ? w.plan.first_part_frames : w.plan.later_part_frames;
}

const char stream_creation_failed[] = "Error. AVI stream creation failed.\n";
const char stream_write_failed[] = "Error. AVIStreamWrite failed.\n";

const char cannot_seek[] =
    "an AVI file needs a file it can write back and forth, not a pipe, FIFO, socket, terminal or other device (the "
    "null device, say), nor a file opened for appending";

// What a frame of this stream needs, for the reason of a refused stream.
std::string stream_refusal(const AviWriter& w, int64_t frame_count) {
    if (frame_count < 0 || frame_count > int64_t{UINT32_MAX}) {
        return std::to_string(frame_count) + " frames are more than an AVI stream can count (4294967295)";
    }
    return "a frame of " + std::to_string(w.stream.frame_bytes) + " stored bytes does not fit in an AVI part of at most " +
           std::to_string(w.settings.part_limit) + " bytes with its headers and indexes";
}

// Every step of opening, in order; false at the first that fails.
bool open_writer(AviWriter& w, const OutputTarget& target, int64_t frame_count) {
    const char* open_failed = "Error when opening the output file.\n";
    w.out.name = target.name;
    // Checked before the file is touched: a stream that cannot hold its frames.
    std::optional<AviPartPlan> plan;
    if (frame_count >= 0 && frame_count <= int64_t{UINT32_MAX}) {
        plan = plan_avi_parts(w.stream.frame_bytes, frame_count, w.settings.part_limit);
    }
    if (!plan) return refuse(w, stream_creation_failed, stream_refusal(w, frame_count));
    w.plan = *plan;
    if (!target.standard_output && names_pipe_socket_or_device(target.name)) return refuse(w, open_failed, cannot_seek);
    w.out = open_output_file(target);
    if (!phase_done(w, open_failed)) return false;
    if (!can_write_back(w.out.stream) || is_character_device(w.out.stream)) return refuse(w, open_failed, cannot_seek);
    // Every offset in the headers and indexes counts from the file's start.
    if (const int64_t start = output_position(w.out); start != 0) {
        return refuse(w, open_failed, "an AVI file must begin at the start of its output, which is at byte " +
                                          std::to_string(start));
    }
    if (!write_file_start(w, stream_creation_failed, "Error. AVIStreamSetFormat failed.\n")) return false;
    w.published_at = Clock::now();
    note_whole_point(w);
    return phase_done(w, "Error. AVIStreamSetFormat failed.\n");
}

}  // namespace

std::optional<AviPartPlan> plan_avi_parts(int64_t frame_bytes, int64_t frame_count, int64_t part_limit) {
    const int64_t frame_chunk = riff_chunk_header_bytes + frame_bytes;
    AviPartPlan plan;
    plan.later_part_frames = frames_fitting(part_limit - later_part_fixed_bytes, frame_chunk + chunk_index_entry_bytes);
    if (plan.later_part_frames < 1) return std::nullopt;
    const int64_t parts = 1 + (frame_count + plan.later_part_frames - 1) / plan.later_part_frames;
    plan.first_part_frames = frames_fitting(part_limit - first_part_fixed_bytes(parts),
                                            frame_chunk + chunk_index_entry_bytes + legacy_index_entry_bytes);
    if (plan.first_part_frames < 1) return std::nullopt;
    plan.super_index_entries = static_cast<uint32_t>(parts);  // the first part's limit bounds it
    return plan;
}

AviWriterHandle avi_open(const OutputTarget& target, const FrameGeometry& geometry, uint32_t video_rate,
                         uint32_t video_scale, int64_t frame_count, const AviSettings& settings) {
    AviWriterHandle writer(new AviWriter);
    writer->stream = stream_of(geometry, video_rate, video_scale);
    writer->settings = settings;
    writer->settings.part_limit = std::min(settings.part_limit, avi_part_limit);
    open_writer(*writer, target, frame_count);
    return writer;
}

bool avi_begin_frame(AviWriter& w, int64_t frame_number) {
    if (has_failed(w.failure)) return false;
    if (frame_number != w.frames_written || w.frame_bytes_left != 0) {
        return refuse(w, stream_write_failed, "frame " + std::to_string(frame_number) + " out of order");
    }
    // A full part is finished, and the header list told of it, before the
    // next part begins: the file then holds whole frames only.
    if (w.part_open && w.part_frames == capacity_of_current_part(w)) {
        if (w.parts.size() + 1 >= w.plan.super_index_entries) {
            return refuse(w, stream_write_failed, "more frames than the stream was opened for");
        }
        finish_part(w);
        publish(w);
        note_whole_point(w);
    }
    if (!w.part_open) begin_later_part(w);
    w.frame_bytes_left = w.stream.frame_bytes;
    write_chunk_header(w.out, frame_chunk_id, static_cast<uint32_t>(w.stream.frame_bytes));
    return phase_done(w, stream_write_failed);
}

bool avi_write_rows(AviWriter& w, const uint8_t* stored_rows, size_t bytes) {
    if (has_failed(w.failure)) return false;
    if (bytes > static_cast<uint64_t>(w.frame_bytes_left)) return refuse(w, stream_write_failed, "frame too long");
    w.frame_bytes_left -= static_cast<int64_t>(bytes);
    write_bytes(w.out, stored_rows, bytes);
    return phase_done(w, stream_write_failed);
}

bool avi_end_frame(AviWriter& w) {
    if (has_failed(w.failure)) return false;
    if (w.frame_bytes_left != 0) return refuse(w, stream_write_failed, "frame too short");
    ++w.part_frames;
    ++w.frames_written;
    note_whole_point(w);
    if (publish_due(w)) publish(w);
    return phase_done(w, stream_write_failed);
}

bool avi_close(AviWriter& w) {
    const char* failure = "Error. AVI file could not be finished.\n";
    if (has_failed(w.failure)) return false;
    if (w.frame_bytes_left != 0) return refuse(w, failure, "the last frame is not whole");
    finish_file(w);
    if (!phase_done(w, failure)) return false;
    close_output_file(w.out);
    return phase_done(w, failure);
}

const Failure& avi_failure(const AviWriter& w) { return w.failure; }

void avi_finish_after_failure(AviWriter& w) {
    // Only a file whose headers were written holds anything to keep.
    if (w.whole.end < 0) return;
    go_back_to_whole_point(w);
    if (!cut_output_back(w.out, w.whole.end)) return;
    finish_file(w);
    if (!w.out.failed) {
        close_output_file(w.out);
        return;
    }
    // No room even for the indexes: the frames stay, their part unindexed,
    // and the headers rewritten in place count them and show no index.
    go_back_to_whole_point(w);
    if (!cut_output_back(w.out, w.whole.end)) return;
    publish(w);
    close_output_file(w.out);
}
