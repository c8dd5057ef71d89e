// SPDX-License-Identifier: BSD-2-Clause
#include "avi/avi_writer.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "avi/avi_headers.h"
#include "avi/riff.h"
#include "common/first_failure.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the writer stands in the file: the frames written, the part being
// written, if one is (between a full part and the next frame none is), and
// how many parts are finished. A failed writer goes back to this state as
// it was at the last whole point, all of it at once.
struct PartState {
    int64_t frames_written = 0;
    int64_t frame_bytes_left = 0;  // of the frame begun; 0 between frames
    bool part_open = false;
    OpenChunk riff, movi;
    int64_t part_frames = 0;
    size_t finished_parts = 0;  // the first entries of AviWriter::parts
};

// Where the file last held whole frames and nothing after them, with the
// writer's state there.
struct WholePoint {
    int64_t end = -1;  // -1 until the headers are written
    PartState state;
};

}  // namespace

struct AviWriter {
    OutputFile out;  // closed by avi_close, or when the writer is released
    Failure failure;  // the first failure; every operation after it is refused
    AviStream stream;
    AviSettings settings;
    AviPartPlan plan;
    bool counted = false;  // the frame count was announced when the file was opened
    PartState state;
    std::vector<AviPart> parts;  // finished parts; held beyond state.finished_parts only until a go back
    WholePoint whole;
    // When the headers on disk last caught up with the frames, and how many
    // frames are still to end before the clock is read again.
    Clock::time_point published_at;
    int frames_to_clock_check = 1;
};

void AviWriterRelease::operator()(AviWriter* writer) const { delete writer; }

namespace {

const char* const open_failed = avi_open_failed;
const char stream_creation_failed[] = "Error. AVI stream creation failed.\n";
const char format_failed[] = "Error. AVIStreamSetFormat failed.\n";
const char stream_write_failed[] = "Error. AVIStreamWrite failed.\n";
const char finish_failed[] = "Error. AVI file could not be finished.\n";

const char cannot_seek[] =
    "an AVI file needs a file it can write back and forth, not a pipe, FIFO, socket, terminal or other device (the "
    "null device, say), nor a file opened for appending";

int64_t frames_fitting(int64_t room, int64_t bytes_per_frame) {
    return room < 0 ? 0 : room / bytes_per_frame;
}

std::span<const AviPart> finished_parts(const AviWriter& w) {
    return std::span(w.parts).first(w.state.finished_parts);
}

int64_t first_part_frames(const AviWriter& w) {
    return w.state.finished_parts == 0 ? w.state.part_frames : w.parts.front().frames;
}

// The finished parts whose indexes the header shows: all of them, or none
// where a part that holds frames has no index (being written, or left
// without room for its index). Readers that trust an index do not look
// beyond it (GStreamer reads only the parts the super index lists, or with
// AVIF_HASINDEX only the first part's idx1), so a partial index would hide
// frames; with none shown they find every frame by walking the file. The
// indexes themselves stay in their parts, unlisted.
std::span<const AviPart> shown_indexes(const AviWriter& w) {
    if (w.state.part_open && w.state.part_frames > 0) return {};
    return finished_parts(w);
}

// LIST 'hdrl' whole, as the writer's state has it.
ChunkBytes header_list(const AviWriter& w) {
    AviHeaderCounts counts;
    counts.total_frames = static_cast<uint32_t>(w.state.frames_written);
    counts.first_part_frames = static_cast<uint32_t>(first_part_frames(w));
    counts.listed = shown_indexes(w);
    counts.super_index_room = w.plan.super_index_entries;
    return avi_header_list(w.stream, counts);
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
bool write_file_start(AviWriter& w) {
    const ChunkBytes hdrl = header_list(w);
    ChunkBytes start;
    put_list_head(start, "RIFF", "AVI ", static_cast<int64_t>(hdrl.size()) + riff_list_header_bytes);
    start.insert(start.end(), hdrl.begin(), hdrl.end());
    w.state.movi.start = static_cast<int64_t>(start.size());
    put_list_head(start, "LIST", "movi", 0);
    w.state.riff.start = 0;
    w.state.part_open = true;
    const auto stream_header_end = static_cast<size_t>(avi_stream_header_end());
    write_bytes(w.out, start.data(), stream_header_end);
    if (!phase_done(w, stream_creation_failed)) return false;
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

int64_t movi_base(const AviWriter& w) { return w.state.movi.start + riff_chunk_header_bytes; }

// 'ix00': the part's frames, by the offset of their data from movi_base.
void write_chunk_index(AviWriter& w) {
    const ChunkBytes head = avi_chunk_index_head(static_cast<uint32_t>(w.state.part_frames), movi_base(w));
    const auto frame_size = static_cast<uint32_t>(w.stream.frame_bytes);
    write_index(w.out, "ix00", head, w.state.part_frames, avi_chunk_index_entry_bytes, [&](ChunkBytes& b, int64_t i) {
        put_chunk_index_entry(b, static_cast<uint32_t>(frame_offset_in_movi(w, i) + riff_chunk_header_bytes),
                              frame_size);
    });
}

// 'idx1' of AVI 1.0: the first part's frames, by the offset of their chunk from movi_base.
void write_legacy_index(AviWriter& w) {
    const auto frame_size = static_cast<uint32_t>(w.stream.frame_bytes);
    write_index(w.out, "idx1", {}, w.state.part_frames, avi_legacy_index_entry_bytes, [&](ChunkBytes& b, int64_t i) {
        put_legacy_index_entry(b, static_cast<uint32_t>(frame_offset_in_movi(w, i)), frame_size);
    });
}

// The file as it stands holds whole frames and nothing after them: a point
// that a failed writer can go back to. Noted only where nothing has failed.
void note_whole_point(AviWriter& w) {
    const int64_t end = output_position(w.out);
    if (end >= 0) w.whole = WholePoint{end, w.state};
}

void go_back_to_whole_point(AviWriter& w) {
    w.state = w.whole.state;
    w.parts.resize(w.state.finished_parts);
}

// Brings the headers on disk up to the frames written, which are all on disk
// already: first the sizes of the part being written, so that they take in
// its last frames, then the header list, so that nothing is counted before
// it lies inside its part. A file cut off at any moment, even halfway
// through, claims nothing it lacks: counts only grow, and an index is
// listed only once it is whole.
void publish(AviWriter& w) {
    if (w.state.part_open) {
        end_chunk(w.out, w.state.movi);
        end_chunk(w.out, w.state.riff);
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
    PartState& s = w.state;
    const AviPart part{output_position(w.out), static_cast<uint32_t>(s.part_frames)};
    const bool first = s.finished_parts == 0;
    write_chunk_index(w);
    end_chunk(w.out, s.movi);
    if (first) write_legacy_index(w);
    end_chunk(w.out, s.riff);
    if (w.out.failed) return;
    w.parts.push_back(part);
    s.finished_parts = w.parts.size();
    s.part_open = false;
    s.part_frames = 0;
}

// The part being written finished, and the header list telling all.
void finish_file(AviWriter& w) {
    if (w.state.part_open) finish_part(w);
    publish(w);
}

// RIFF 'AVIX' and its LIST 'movi', empty, in one write with their true sizes.
void begin_later_part(AviWriter& w) {
    ChunkBytes heads;
    put_list_head(heads, "RIFF", "AVIX", riff_list_header_bytes);
    put_list_head(heads, "LIST", "movi", 0);
    w.state.riff.start = output_position(w.out);
    w.state.movi.start = w.state.riff.start + riff_list_header_bytes;
    write_bytes(w.out, heads.data(), heads.size());
    w.state.part_open = true;
}

int64_t capacity_of_current_part(const AviWriter& w) {
    return w.state.finished_parts == 0 ? w.plan.first_part_frames : w.plan.later_part_frames;
}

// Whether a count announced ahead is more than the stream can count.
bool beyond_frame_limit(const AviWriter& w, std::optional<int64_t> frame_count) {
    return frame_count && (*frame_count < 0 || *frame_count > w.settings.frame_limit);
}

// What a frame of this stream needs, for the reason of a refused stream.
std::string stream_refusal(const AviWriter& w, std::optional<int64_t> frame_count) {
    if (beyond_frame_limit(w, frame_count)) {
        return std::to_string(*frame_count) + " frames are more than an AVI stream can count (" +
               std::to_string(w.settings.frame_limit) + ")";
    }
    return "a frame of " + std::to_string(w.stream.frame_bytes) + " stored bytes does not fit in an AVI part of at most " +
           std::to_string(w.settings.part_limit) + " bytes with its headers and indexes";
}

// Every step of opening, in order; false at the first that fails.
bool open_writer(AviWriter& w, const OutputTarget& target, std::optional<int64_t> frame_count) {
    w.out.name = target.name;
    // Checked before the file is touched: a stream that cannot hold its frames.
    std::optional<AviPartPlan> plan;
    if (!beyond_frame_limit(w, frame_count)) plan = plan_avi_parts(w.stream.frame_bytes, frame_count, w.settings);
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
    if (!write_file_start(w)) return false;
    w.published_at = Clock::now();
    note_whole_point(w);
    return phase_done(w, format_failed);
}

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

const char avi_open_failed[] = "Error when opening the output file.\n";

std::optional<AviPartPlan> plan_avi_parts(int64_t frame_bytes, std::optional<int64_t> frame_count,
                                          const AviSettings& settings) {
    const int64_t later_frame_cost = riff_chunk_header_bytes + frame_bytes + avi_chunk_index_entry_bytes;
    const int64_t first_frame_cost = later_frame_cost + avi_legacy_index_entry_bytes;
    AviPartPlan plan;
    plan.later_part_frames = frames_fitting(settings.part_limit - avi_later_part_fixed_bytes(), later_frame_cost);
    if (plan.later_part_frames < 1) return std::nullopt;
    int64_t parts = 0;
    if (frame_count) {
        parts = 1 + ceil_div(*frame_count, plan.later_part_frames);
    } else {
        const int64_t later_part_bytes = avi_later_part_fixed_bytes() + plan.later_part_frames * later_frame_cost;
        const int64_t for_the_size = 1 + ceil_div(settings.uncounted_file_bytes, later_part_bytes);
        const int64_t for_the_frames = 1 + ceil_div(settings.frame_limit, plan.later_part_frames);
        const int64_t leaving_a_frame = (settings.part_limit - avi_first_part_fixed_bytes(0) - first_frame_cost) /
                                        avi_super_index_entry_bytes;
        parts = std::min({for_the_size, for_the_frames, leaving_a_frame});
    }
    plan.first_part_frames = frames_fitting(settings.part_limit - avi_first_part_fixed_bytes(parts), first_frame_cost);
    if (parts < 1 || plan.first_part_frames < 1) return std::nullopt;
    plan.super_index_entries = static_cast<uint32_t>(parts);  // the first part's limit bounds it
    return plan;
}

AviWriterHandle avi_open(const OutputTarget& target, const FrameGeometry& geometry, uint32_t video_rate,
                         uint32_t video_scale, std::optional<int64_t> frame_count, const AviSettings& settings) {
    AviWriterHandle writer(new AviWriter);
    writer->stream = avi_stream_of(geometry, video_rate, video_scale);
    writer->settings = settings;
    writer->settings.part_limit = std::min(settings.part_limit, avi_part_limit);
    writer->settings.frame_limit = std::min(settings.frame_limit, avi_frame_limit);
    writer->counted = frame_count.has_value();
    open_writer(*writer, target, frame_count);
    return writer;
}

bool avi_begin_frame(AviWriter& w, int64_t frame_number) {
    if (has_failed(w.failure)) return false;
    PartState& s = w.state;
    if (frame_number != s.frames_written || s.frame_bytes_left != 0) {
        return refuse(w, stream_write_failed, "frame " + std::to_string(frame_number) + " out of order");
    }
    if (s.frames_written == w.settings.frame_limit) {
        return refuse(w, stream_write_failed,
                      "the AVI file is full: its headers count at most " + std::to_string(w.settings.frame_limit) +
                          " frames");
    }
    // A full part is finished, and the header list told of it, before the
    // next part begins: the file then holds whole frames only.
    if (s.part_open && s.part_frames == capacity_of_current_part(w)) {
        if (s.finished_parts + 1 >= w.plan.super_index_entries) {
            return refuse(w, stream_write_failed,
                          w.counted ? "more frames than the stream was opened for"
                                    : "the AVI file is full: its super index has room for " +
                                          std::to_string(w.plan.super_index_entries) + " parts");
        }
        finish_part(w);
        publish(w);
        note_whole_point(w);
    }
    if (!s.part_open) begin_later_part(w);
    s.frame_bytes_left = w.stream.frame_bytes;
    write_chunk_header(w.out, avi_frame_chunk_id, static_cast<uint32_t>(w.stream.frame_bytes));
    return phase_done(w, stream_write_failed);
}

bool avi_write_rows(AviWriter& w, const uint8_t* stored_rows, size_t bytes) {
    if (has_failed(w.failure)) return false;
    if (bytes > static_cast<uint64_t>(w.state.frame_bytes_left)) return refuse(w, stream_write_failed, "frame too long");
    w.state.frame_bytes_left -= static_cast<int64_t>(bytes);
    write_bytes(w.out, stored_rows, bytes);
    return phase_done(w, stream_write_failed);
}

bool avi_end_frame(AviWriter& w) {
    if (has_failed(w.failure)) return false;
    if (w.state.frame_bytes_left != 0) return refuse(w, stream_write_failed, "frame too short");
    ++w.state.part_frames;
    ++w.state.frames_written;
    note_whole_point(w);
    if (publish_due(w)) publish(w);
    return phase_done(w, stream_write_failed);
}

bool avi_close(AviWriter& w) {
    if (has_failed(w.failure)) return false;
    if (w.state.frame_bytes_left != 0) return refuse(w, finish_failed, "the last frame is not whole");
    finish_file(w);
    if (!phase_done(w, finish_failed)) return false;
    close_output_file(w.out);
    return phase_done(w, finish_failed);
}

bool avi_update_headers(AviWriter& w) {
    if (has_failed(w.failure)) return false;
    // Between frames of a file still open: a closed one has its final headers.
    if (w.state.frame_bytes_left == 0 && w.out.stream != nullptr) publish(w);
    return phase_done(w, stream_write_failed);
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
