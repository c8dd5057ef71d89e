// SPDX-License-Identifier: BSD-2-Clause
#include "avi/avi_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Reads little-endian fields in order from a block of bytes.
struct FieldReader {
    std::vector<uint8_t> bytes;
    // Position of the next unread byte. It may run past the end of `bytes`, which take() allows
    // for.
    size_t next = 0;

    // Adds up `count` bytes with the lowest first, so 10 27 00 00 (hex) gives 0x2710, or 10000.
    // `count` may be at most 8, the width of the result.
    uint64_t take(int count) {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            const size_t at = next + static_cast<size_t>(i);
            // A byte beyond the block counts as zero, while the cursor still moves on by the full
            // count. A header cut short therefore decodes to zeros instead of failing, and callers
            // notice it by the wrong id, size or count.
            if (at < bytes.size()) value |= uint64_t{bytes[at]} << (8 * i);
        }
        next += static_cast<size_t>(count);
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    std::string fourcc() {
        std::string code;
        // Appending byte by byte keeps the code four characters long even when some are zero, so a
        // code from a cut block compares unequal to a real one.
        for (int i = 0; i < 4; ++i) code += static_cast<char>(u8());
        return code;
    }
};

// Bytes from `at` of an open file; fewer where the file ends first.
std::vector<uint8_t> pread_bytes(int fd, int64_t at, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    // pread may deliver less than was asked for, so the loop goes on from what it has. Zero (the
    // end of the file) or a negative result (an error) ends it, and the resize below drops the
    // part that was not filled.
    while (done < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// What the parsing functions share: the open file and the two lists that findings go to. It owns
// none of them. read_avi opens and closes the descriptor, and the lists belong to the AviContents
// it is filling, which must outlive this object.
struct Reader {
    int fd = -1;
    std::vector<std::string>* problems = nullptr;
    std::vector<std::string>* lags = nullptr;

    // Each call returns a block with its own cursor at 0. As pread leaves the file offset alone,
    // blocks can be read in whatever order the indexes point to.
    FieldReader at(int64_t position, uint32_t count) const {
        FieldReader fields;
        fields.bytes = pread_bytes(fd, position, count);
        return fields;
    }
    void problem(const std::string& text) const { problems->push_back(text); }
    void lag(const std::string& text) const { lags->push_back(text); }
};

bool is_list(const std::string& id) { return id == "RIFF" || id == "LIST"; }

// Reads 12 bytes: id, size and, for a list, its type. In other chunks the last four bytes are
// already data and are ignored. Nothing is checked against the end of the file here; the callers
// compare the size with their own limits.
RiffChunk chunk_at(const Reader& r, int64_t at) {
    FieldReader head = r.at(at, 12);
    RiffChunk chunk;
    chunk.at = at;
    chunk.id = head.fourcc();
    chunk.size = head.u32();
    if (is_list(chunk.id)) chunk.type = head.fourcc();
    return chunk;
}

// Where the next chunk starts: an 8-byte head, the data, and one pad byte after an odd size. A
// chunk at 100 with 5 bytes of data ends at 100 + 8 + 5 + 1 = 114. The sum is 64-bit because `at`
// is, so a size near 4 GiB does not wrap.
int64_t end_of(const RiffChunk& chunk) { return chunk.at + 8 + chunk.size + chunk.size % 2; }

// The chunks from `begin` to `end`; a LIST movi among them may run past
// `end` up to `overrun_end` (the sizes of a part being written grow movi
// first). Returns where the chunks ended in *reached.
std::vector<RiffChunk> parse_chunks(const Reader& r, int64_t begin, int64_t end, int64_t overrun_end,
                                    int64_t* reached) {
    std::vector<RiffChunk> chunks;
    int64_t at = begin;
    while (at < end) {
        // Fewer than 8 bytes cannot hold an id and a size, so there is no chunk to step over and
        // the walk of this list stops.
        if (end - at < 8) {
            r.problem("stray bytes at " + std::to_string(at));
            break;
        }
        RiffChunk chunk = chunk_at(r, at);
        const int64_t data_end = at + 8 + chunk.size;
        const bool movi = chunk.id == "LIST" && chunk.type == "movi";
        // Without a size that can be believed the next chunk cannot be located, so the walk gives
        // up here and keeps the chunks found so far.
        if (data_end > end && !(movi && data_end <= overrun_end)) {
            r.problem(chunk.id + " at " + std::to_string(at) + " runs past its parent");
            break;
        }
        if (data_end > end) r.lag("LIST movi at " + std::to_string(at) + " runs past the end of its part");
        int64_t inner_end = 0;
        // Children start 12 bytes in, since a list's size counts its four type bytes as data.
        // Passing data_end as both limits means the leeway for movi is not handed down to lists
        // nested inside.
        if (is_list(chunk.id)) chunk.children = parse_chunks(r, at + 12, data_end, data_end, &inner_end);
        chunks.push_back(chunk);
        // The pad byte is left out of the check against `end` but is stepped over here. After a
        // movi list that overran, `at` lies beyond `end` and the loop finishes.
        at = data_end + (chunk.size % 2);
    }
    *reached = std::max(at, end);
    return chunks;
}

// The RIFF parts, in file order. Bytes after the last part that do not
// begin another are what a writer stopped before its next update had not
// taken in yet: frames, or indexes of a part it was finishing.
std::vector<RiffChunk> parse_parts(const Reader& r, int64_t file_size) {
    std::vector<RiffChunk> parts;
    int64_t at = 0;
    while (at < file_size) {
        RiffChunk part = chunk_at(r, at);
        // Only something after a whole part is taken as a lag. A first chunk that is not RIFF
        // passes this test and is judged by its size here and by its name in check_parts.
        if (part.id != "RIFF" && !parts.empty()) {
            r.lag("bytes from " + std::to_string(at) + " to the end lie after the last part");
            break;
        }
        // The heads of a later part and its movi list, cut off as they were written.
        if (!parts.empty() && file_size - at < 2 * 12) {
            r.lag("the head of a part at " + std::to_string(at) + " is not whole");
            break;
        }
        // Past the check above, fewer than 12 bytes can only mean the file's first chunk. The part
        // is not added, so a file whose first part is cut off ends up with an empty list.
        if (file_size - at < 12 || end_of(part) > file_size) {
            r.problem(part.id + " at " + std::to_string(at) + " runs past the end of the file");
            break;
        }
        int64_t reached = 0;
        // The limit for an overrun is the end of the file, so a movi list that has outgrown its
        // part is still walked and its frames are counted.
        part.children = parse_chunks(r, at + 12, at + 8 + part.size, file_size, &reached);
        parts.push_back(part);
        // Takes the later of the part's declared end and the end of its chunks. Otherwise the
        // frames of a movi list that outgrew its part would be taken for the head of the next
        // part.
        at = std::max(reached, end_of(part));
    }
    return parts;
}

// The first chunk with this id and type, or null. With the default type it matches chunks that are
// not lists; a list must be asked for by its type as well. The pointer leads into `chunks` and is
// good only while that vector stays unchanged.
const RiffChunk* find(const std::vector<RiffChunk>& chunks, const std::string& id, const std::string& type = "") {
    for (const RiffChunk& c : chunks) {
        if (c.id == id && c.type == type) return &c;
    }
    return nullptr;
}

// Loads the whole data of a chunk into memory, so it is used for headers and indexes and not for
// frames.
FieldReader data_of(const Reader& r, const RiffChunk& chunk) { return r.at(chunk.at + 8, chunk.size); }

// The fields must be taken in file order, as each one starts where the last ended: fourteen 32-bit
// words, the 56 bytes read_headers expects. The reader comes by value, so its cursor is this
// function's own.
MainHeader decode_main_header(FieldReader f) {
    MainHeader h{};
    h.micro_sec_per_frame = f.u32();
    h.max_bytes_per_sec = f.u32();
    h.padding_granularity = f.u32();
    h.flags = f.u32();
    h.total_frames = f.u32();
    h.initial_frames = f.u32();
    h.streams = f.u32();
    h.suggested_buffer_size = f.u32();
    h.width = f.u32();
    h.height = f.u32();
    for (uint32_t& word : h.reserved) word = f.u32();
    return h;
}

// Also 56 bytes, but with two codes in front, two 16-bit fields in the middle and four at the end.
// `length` comes after 32 bytes. Swapping two lines of different width would shift what follows.
StreamHeader decode_stream_header(FieldReader f) {
    StreamHeader h{};
    h.type = f.fourcc();
    h.handler = f.fourcc();
    h.flags = f.u32();
    h.priority = f.u16();
    h.language = f.u16();
    h.initial_frames = f.u32();
    h.scale = f.u32();
    h.rate = f.u32();
    h.start = f.u32();
    h.length = f.u32();
    h.suggested_buffer_size = f.u32();
    h.quality = f.u32();
    h.sample_size = f.u32();
    // Read as unsigned, then turned into a signed value of the same width, so that 0xffff becomes
    // -1.
    h.left = static_cast<int16_t>(f.u16());
    h.top = static_cast<int16_t>(f.u16());
    h.right = static_cast<int16_t>(f.u16());
    h.bottom = static_cast<int16_t>(f.u16());
    return h;
}

// Takes 40 bytes. Width, height and the two resolutions are signed: a stored 0xfffffffc becomes a
// height of -4.
BitmapInfo decode_bitmap_info(FieldReader f) {
    BitmapInfo b{};
    b.size = f.u32();
    b.width = static_cast<int32_t>(f.u32());
    b.height = static_cast<int32_t>(f.u32());
    b.planes = f.u16();
    b.bit_count = f.u16();
    b.compression = f.u32();
    b.size_image = f.u32();
    b.x_pels_per_meter = static_cast<int32_t>(f.u32());
    b.y_pels_per_meter = static_cast<int32_t>(f.u32());
    b.clr_used = f.u32();
    b.clr_important = f.u32();
    return b;
}

// An index entry must lead to a '00db' chunk of the size it names.
void check_frame_chunk(const Reader& r, const FrameRef& frame, const std::string& index) {
    // A FrameRef points at the frame's data, and the chunk's id and size are the 8 bytes before
    // it. A position outside the file yields no bytes, hence an id of zeros, and is reported like
    // any other mismatch.
    FieldReader head = r.at(frame.data_at - 8, 8);
    const std::string id = head.fourcc();
    const uint32_t size = head.u32();
    if (id != "00db" || size != frame.size) {
        r.problem(index + " entry for " + std::to_string(frame.data_at) + " finds " + id + " of " +
                  std::to_string(size) + " bytes");
    }
}

// Collects the frames from the chunks themselves, without the help of an index; check_counts
// measures the headers and indexes against them.
void read_movi_frames(const Reader& r, AviContents& avi) {
    for (const RiffChunk& part : avi.top) {
        const RiffChunk* movi = find(part.children, "LIST", "movi");
        if (movi == nullptr) {
            r.problem("a RIFF part without LIST movi");
            // Nothing is added for such a part, so movi_frames becomes shorter than `top` and its
            // positions no longer match the parts. check_counts compares the two lengths before it
            // relies on them.
            continue;
        }
        std::vector<FrameRef> frames;
        for (const RiffChunk& c : movi->children) {
            if (c.id == "00db") frames.push_back(FrameRef{c.at + 8, c.size, true});  // 'db': uncompressed, all key
        }
        avi.movi_frames.push_back(frames);
    }
}

// idx1 offsets count from the 'movi' code of the first part's movi list.
void read_legacy_index(const Reader& r, AviContents& avi) {
    const RiffChunk* idx1 = find(avi.top[0].children, "idx1");
    const RiffChunk* movi = find(avi.top[0].children, "LIST", "movi");
    if (idx1 == nullptr || movi == nullptr) return;  // whether one must be there is check_counts' business
    avi.has_legacy_index = true;
    if (idx1->size % 16 != 0) r.problem("idx1 size is not a whole number of entries");
    FieldReader f = data_of(r, *idx1);
    // An entry takes 16 bytes; a remainder, reported above, is not decoded.
    for (uint32_t i = 0; i < idx1->size / 16; ++i) {
        const std::string id = f.fourcc();
        const uint32_t flags = f.u32();
        const uint32_t offset = f.u32();
        const uint32_t size = f.u32();
        if (id != "00db") r.problem("idx1 entry " + std::to_string(i) + " names " + id);
        // The list's type code stands 8 bytes into the list, and the offset leads from there to
        // the frame chunk's id, so another 8 reach the data. For a movi list at 2000 the first
        // chunk is at 2012 and its offset is 4: 2000 + 8 + 4 + 8 = 2020. Bit 0x10 of the flags
        // marks a key frame.
        FrameRef frame{movi->at + 8 + offset + 8, size, (flags & 0x10) != 0};
        check_frame_chunk(r, frame, "idx1");
        avi.legacy_index.push_back(frame);
    }
}

// Follows one super index entry to its ix00 chunk and turns that into frame positions. A chunk of
// another kind gives an empty list, so the caller still has one list for each entry.
std::vector<FrameRef> read_part_index(const Reader& r, const SuperIndexEntry& entry) {
    std::vector<FrameRef> frames;
    // The fixed part is 32 bytes: the 8-byte chunk head, 20 bytes of fields and 4 reserved bytes
    // that are not decoded.
    FieldReader f = r.at(static_cast<int64_t>(entry.offset), 32);
    const std::string id = f.fourcc();
    const uint32_t size = f.u32();
    const uint16_t longs_per_entry = f.u16();
    const uint8_t sub_type = f.u8();
    const uint8_t type = f.u8();
    const uint32_t count = f.u32();
    const std::string chunk_id = f.fourcc();
    const uint64_t base = f.u64();
    if (id != "ix00" || longs_per_entry != 2 || sub_type != 0 || type != 1 || chunk_id != "00db") {
        r.problem("super index entry at " + std::to_string(entry.offset) + " finds no standard index of 00db");
        return frames;
    }
    // The entry's size includes the chunk head, the chunk's own size does not. For 4 frames the
    // chunk says 24 + 8 * 4 = 56, the entry 64 and its duration 4. A disagreement is noted and the
    // entries are still read.
    if (entry.size != size + 8 || size != 24 + 8 * uint64_t{count} || entry.duration != count) {
        r.problem("super index entry disagrees with its ix00 at " + std::to_string(entry.offset));
    }
    FieldReader e = r.at(static_cast<int64_t>(entry.offset) + 32, 8 * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = e.u32();
        const uint32_t word = e.u32();
        // Offsets here are relative to `base` and lead straight to the data, so no 8 is added as
        // for idx1. The top bit of the second word is set for a frame that is not a key frame:
        // 0x80000060 means 96 bytes, not key.
        FrameRef frame{static_cast<int64_t>(base + offset), word & 0x7fffffffu, (word & 0x80000000u) == 0};
        check_frame_chunk(r, frame, "ix00");
        frames.push_back(frame);
    }
    return frames;
}

void read_super_index(const Reader& r, const RiffChunk& indx, AviContents& avi) {
    FieldReader f = data_of(r, indx);
    const uint16_t longs_per_entry = f.u16();
    const uint8_t sub_type = f.u8();
    const uint8_t type = f.u8();
    const uint32_t in_use = f.u32();
    const std::string chunk_id = f.fourcc();
    if (longs_per_entry != 4 || sub_type != 0 || type != 0 || chunk_id != "00db") {
        r.problem("indx is not a super index of 00db");
    }
    // 24 bytes come before the entries of 16 bytes each, so a chunk of 72 bytes has room for (72 -
    // 24) / 16 = 3. The test for a smaller chunk keeps the unsigned subtraction from wrapping to a
    // huge room.
    avi.super_index_room = indx.size < 24 ? 0 : (indx.size - 24) / 16;
    if (in_use > avi.super_index_room) {
        r.problem("indx uses more entries than it has room for");
        // Leaves super_index and part_indexes empty, as the declared count cannot be used to read
        // entries.
        return;
    }
    // The fields above took 12 bytes; this skips the 12 reserved ones up to the first entry.
    f.next = 24;
    for (uint32_t i = 0; i < in_use; ++i) {
        SuperIndexEntry entry{};
        entry.offset = f.u64();
        entry.size = f.u32();
        entry.duration = f.u32();
        avi.super_index.push_back(entry);
        // Both lists grow together, so part_indexes[i] belongs to super_index[i]. check_counts
        // relies on this.
        avi.part_indexes.push_back(read_part_index(r, entry));
    }
}

// Looks the chunks up from the outside in; a missing list makes whatever would be inside it null
// too, so a single test below covers them. Needs at least one part in avi.top.
void read_headers(const Reader& r, AviContents& avi) {
    const RiffChunk* hdrl = find(avi.top[0].children, "LIST", "hdrl");
    const RiffChunk* avih = hdrl ? find(hdrl->children, "avih") : nullptr;
    const RiffChunk* strl = hdrl ? find(hdrl->children, "LIST", "strl") : nullptr;
    const RiffChunk* strh = strl ? find(strl->children, "strh") : nullptr;
    const RiffChunk* strf = strl ? find(strl->children, "strf") : nullptr;
    const RiffChunk* indx = strl ? find(strl->children, "indx") : nullptr;
    const RiffChunk* odml = hdrl ? find(hdrl->children, "LIST", "odml") : nullptr;
    const RiffChunk* dmlh = odml ? find(odml->children, "dmlh") : nullptr;
    if (!avih || !strh || !strf || !indx || !dmlh) {
        r.problem("the header lacks one of avih, strh, strf, indx, dmlh");
        // The decoded headers keep their zeros, so check_counts will compare zero counts with the
        // frames found.
        return;
    }
    if (avih->size != 56 || strh->size != 56 || strf->size != 40 || dmlh->size != 248) {
        r.problem("a header chunk has an unexpected size");
    }
    avi.avih = decode_main_header(data_of(r, *avih));
    avi.strh = decode_stream_header(data_of(r, *strh));
    avi.strf = decode_bitmap_info(data_of(r, *strf));
    avi.dmlh_total_frames = data_of(r, *dmlh).u32();
    read_super_index(r, *indx, avi);
}

void check_parts(const Reader& r, const AviContents& avi) {
    for (size_t i = 0; i < avi.top.size(); ++i) {
        const RiffChunk& part = avi.top[i];
        const std::string expected = i == 0 ? "AVI " : "AVIX";
        if (part.id != "RIFF" || part.type != expected) {
            r.problem("part " + std::to_string(i) + " is " + part.id + ":" + part.type);
        }
        // The first part: hdrl, movi and perhaps idx1; the others: movi only.
        std::string layout;
        // Writes the part's chunks as one line to compare with the allowed layouts: hdrl, JUNK,
        // movi and idx1 give "LIST:hdrl LIST:movi idx1". JUNK is skipped because padding may stand
        // anywhere.
        for (const RiffChunk& c : part.children) {
            if (c.id != "JUNK") layout += (layout.empty() ? "" : " ") + c.id + (c.type.empty() ? "" : ":" + c.type);
        }
        const bool expected_layout = i == 0 ? layout == "LIST:hdrl LIST:movi" || layout == "LIST:hdrl LIST:movi idx1"
                                            : layout == "LIST:movi";
        if (!expected_layout) r.problem("part " + std::to_string(i) + " holds " + layout);
        const RiffChunk* movi = find(part.children, "LIST", "movi");
        // A part without movi gives an empty vector here; read_movi_frames reports that case.
        for (const RiffChunk& c : movi != nullptr ? movi->children : std::vector<RiffChunk>{}) {
            if (c.id != "00db" && c.id != "ix00" && c.id != "JUNK") {
                r.problem("movi of part " + std::to_string(i) + " holds " + c.id);
            }
        }
    }
}

std::string count_text(const char* what, uint64_t declared, uint64_t held) {
    return std::string(what) + " " + std::to_string(declared) + " where the file holds " + std::to_string(held);
}

// A count above the frames held is a lie; one below, headers that lag behind.
void check_count(const Reader& r, const char* what, uint64_t declared, uint64_t held) {
    if (declared > held) r.problem(count_text(what, declared, held));
    if (declared < held) r.lag(count_text(what, declared, held));
}

// The headers and indexes against the frames the movi lists hold.
void check_counts(const Reader& r, const AviContents& avi) {
    // Past this line each part has a movi list, so movi_frames[i] belongs to top[i] and the
    // unchecked find() below cannot return null.
    if (avi.movi_frames.size() != avi.top.size()) return;  // a part without movi: noted already
    const size_t total = frames_present(avi).size();
    const size_t first = avi.movi_frames.front().size();
    check_count(r, "avih counts", avi.avih.total_frames, first);
    check_count(r, "strh counts", avi.strh.length, total);
    check_count(r, "dmlh counts", avi.dmlh_total_frames, total);
    for (const FrameRef& f : frames_present(avi)) {
        if (f.size != avi.strf.size_image) r.problem(count_text("a frame chunk of bytes", f.size, avi.strf.size_image));
    }

    const size_t parts = avi.top.size();
    std::vector<std::vector<int64_t>> indexes(parts);  // each part's ix00 chunks
    // The value `parts` stands for none, as it is one past the last valid position.
    size_t unindexed = parts;  // the first part that holds frames but no ix00
    for (size_t i = 0; i < parts; ++i) {
        for (const RiffChunk& c : find(avi.top[i].children, "LIST", "movi")->children) {
            if (c.id == "ix00") indexes[i].push_back(c.at);
        }
        if (unindexed == parts && indexes[i].empty() && !avi.movi_frames[i].empty()) unindexed = i;
    }

    const bool flagged = (avi.avih.flags & 0x10) != 0;  // AVIF_HASINDEX
    if (flagged && !avi.has_legacy_index) r.problem("AVIF_HASINDEX set, but the first part holds no idx1");
    // Compares position, size and key flag of each frame in order. A difference is a fault in
    // either direction, unlike the plain counts above.
    if (avi.has_legacy_index && avi.legacy_index != avi.movi_frames.front()) {
        r.problem("idx1 does not list the frames of the first part: " + std::to_string(avi.legacy_index.size()) +
                  " entries for " + std::to_string(first) + " frames");
    }
    if (avi.super_index.size() > parts) r.problem(count_text("the super index lists parts", avi.super_index.size(), parts));
    // Where a part holds frames without an index, the header shows none:
    // readers that trust an index miss the frames beyond it.
    const bool every_part_indexed = unindexed == parts;
    if (!every_part_indexed && (flagged || !avi.super_index.empty())) {
        r.lag("part " + std::to_string(unindexed) + " holds frames but no ix00, yet the header shows an index");
    }
    if (every_part_indexed && !flagged && avi.has_legacy_index) r.lag("an idx1, but AVIF_HASINDEX is clear");
    // One part may be missing from the super index without a note here. With 3 parts, 1 entry
    // gives 2 < 3 and a lag; 2 entries give 3 < 3 and none, and the loop below then reports the
    // last part if it holds an ix00.
    if (every_part_indexed && avi.super_index.size() + 1 < parts) {
        r.lag(count_text("the super index lists parts", avi.super_index.size(), parts));
    }

    // Entry i of the super index: the ix00 of part i, listing its frames.
    for (size_t i = 0; i < parts; ++i) {
        const bool listed = i < avi.super_index.size();
        if (every_part_indexed && !listed && !indexes[i].empty()) {
            r.lag("part " + std::to_string(i) + " holds an ix00 no super index lists");
        }
        if (!listed) continue;
        // The entry's offset must be the file position of the chunk's id, and the part must hold
        // exactly one ix00.
        if (indexes[i].size() != 1 || static_cast<int64_t>(avi.super_index[i].offset) != indexes[i][0]) {
            r.problem("super index entry " + std::to_string(i) + " does not lead to the one ix00 of part " +
                      std::to_string(i));
        }
        if (avi.part_indexes[i] != avi.movi_frames[i]) {
            r.problem("the ix00 of part " + std::to_string(i) + " does not list its frames: " +
                      std::to_string(avi.part_indexes[i].size()) + " entries for " +
                      std::to_string(avi.movi_frames[i].size()) + " frames");
        }
    }
}

}  // namespace

// Throws if the file cannot be opened; the result is shorter than `size` where the file ends
// first.
std::vector<uint8_t> read_bytes_at(const std::string& path, int64_t at, uint32_t size) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes = pread_bytes(fd, at, size);
    close(fd);
    return bytes;
}

// Throws only for a file it cannot open or examine; faults in the content go into `problems` and
// `lags`. The order matters: the chunk tree comes first because the later steps search it, and
// check_counts comes last because it compares what they filled in.
AviContents read_avi(const std::string& path) {
    AviContents avi;
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) throw std::runtime_error("cannot open " + path);
    avi.file_size = info.st_size;
    Reader r{fd, &avi.problems, &avi.lags};
    avi.top = parse_parts(r, avi.file_size);
    // The steps in the other branch use avi.top[0] and the front of movi_frames, so they must not
    // run without a part.
    if (avi.top.empty()) {
        r.problem("no RIFF chunk");
    } else {
        check_parts(r, avi);
        read_headers(r, avi);
        read_movi_frames(r, avi);
        read_legacy_index(r, avi);
        check_counts(r, avi);
    }
    close(fd);
    return avi;
}

// Joins the lists of the parts; empty until read_movi_frames has run.
std::vector<FrameRef> frames_present(const AviContents& avi) {
    std::vector<FrameRef> frames;
    for (const std::vector<FrameRef>& part : avi.movi_frames) frames.insert(frames.end(), part.begin(), part.end());
    return frames;
}

std::string outline(const std::vector<RiffChunk>& chunks) {
    std::string text;
    // No increment here: the body moves on by the length of the run it has just printed, so three
    // equal chunks take `i` from 0 to 3.
    for (size_t i = 0; i < chunks.size();) {
        const RiffChunk& c = chunks[i];
        size_t run = 1;
        while (!is_list(c.id) && i + run < chunks.size() && chunks[i + run].id == c.id) ++run;
        if (!text.empty()) text += " ";
        text += c.id;
        // Lists are written one by one, with their children by recursion, since two lists of the
        // same id can differ inside. Their run stays 1, so no count follows the bracket.
        if (is_list(c.id)) text.append(":").append(c.type).append(" [").append(outline(c.children)).append("]");
        if (run > 1) text.append("*").append(std::to_string(run));
        i += run;
    }
    return text;
}

// Follows the order of the super index entries. Frames of a part that the super index leaves out
// are missing here, though frames_present still has them.
std::vector<FrameRef> indexed_frames(const AviContents& avi) {
    std::vector<FrameRef> frames;
    for (const std::vector<FrameRef>& part : avi.part_indexes) frames.insert(frames.end(), part.begin(), part.end());
    return frames;
}
