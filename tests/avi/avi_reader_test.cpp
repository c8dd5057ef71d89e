// SPDX-License-Identifier: BSD-2-Clause
// Our reader is the judge of the writer's files, failed and interrupted ones
// included: it must find every header or index that does not tell what the
// file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "avi/avi_reader.h"
#include "avi/whole_frame.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const RiffChunk& child(const RiffChunk& list, const std::string& id, const std::string& type = "") {
    for (const RiffChunk& c : list.children) {
        if (c.id == id && c.type == type) return c;
    }
    throw std::runtime_error("no " + id + " " + type);
}

const RiffChunk& header_chunk(const AviContents& avi, const std::string& id) {
    const RiffChunk& hdrl = child(avi.top[0], "LIST", "hdrl");
    if (id == "avih") return child(hdrl, id);
    if (id == "dmlh") return child(child(hdrl, "LIST", "odml"), id);
    return child(child(hdrl, "LIST", "strl"), id);
}

void put_u32_at(Bytes& file, int64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[static_cast<size_t>(at + i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t u32_at(const Bytes& file, int64_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{file[static_cast<size_t>(at + i)]} << (8 * i);
    return value;
}

// Adds `delta` to the 32-bit field `offset` bytes into the data of a chunk.
void add_to_field(Bytes& file, const RiffChunk& chunk, int64_t offset, int32_t delta) {
    const int64_t at = chunk.at + 8 + offset;
    put_u32_at(file, at, u32_at(file, at) + static_cast<uint32_t>(delta));
}

// Renames a chunk into one that no reader looks at.
void to_junk(Bytes& file, const RiffChunk& chunk) {
    std::copy_n("JUNK", 4, file.begin() + chunk.at);
}

// A lie claims what the file lacks; a lag claims less than it holds, as a
// writer stopped between its updates leaves the headers.
enum class Finding { lie, lag };

struct Lie {
    const char* name;
    std::function<void(Bytes&, const AviContents&)> tell;
    const char* found;  // part of the problem or lag the reader notes
    Finding kind = Finding::lie;
};
void PrintTo(const Lie& l, std::ostream* os) { *os << l.name; }

const Lie lies[] = {
    {"AvihCountsOneMore", [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "avih"), 16, 1); },
     "avih counts"},
    {"StrhCountsOneLess", [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "strh"), 32, -1); },
     "strh counts", Finding::lag},
    {"DmlhCountsOneMore", [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "dmlh"), 0, 1); },
     "dmlh counts"},
    {"IndexFlagClearedWithAnIdx1",
     [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "avih"), 12, -0x10); },
     "AVIF_HASINDEX is clear", Finding::lag},
    // The first part's idx1 renamed into a chunk that no reader looks at.
    {"IndexFlagSetWithoutIdx1",
     [](Bytes& f, const AviContents& a) { f[static_cast<size_t>(child(a.top[0], "idx1").at)] = 'J'; },
     "holds no idx1"},
    {"Idx1LeadsToAnotherFrame",
     [](Bytes& f, const AviContents& a) {
         const RiffChunk& idx1 = child(a.top[0], "idx1");
         const int64_t second = idx1.at + 8 + 16 + 8;
         put_u32_at(f, idx1.at + 8 + 8, u32_at(f, second));
     },
     "idx1 does not list the frames of the first part"},
    // The super index lists two parts of three, the last of which has an ix00.
    {"SuperIndexLeavesOutAnIndexedPart",
     [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "indx"), 4, -1); },
     "ix00 no super index lists", Finding::lag},
    // As a writer shows it while a later part is written: no index at all.
    {"SuperIndexLeavesOutTwoParts",
     [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "indx"), 4, -2); },
     "the super index lists parts", Finding::lag},
    // The last part left without its index, as a writer that met a full
    // disk there leaves it, but the earlier parts still listed: readers
    // that trust the super index would miss the last part's frames.
    {"APartWithoutIndexBehindTheSuperIndex",
     [](Bytes& f, const AviContents& a) {
         to_junk(f, child(child(a.top.back(), "LIST", "movi"), "ix00"));
         add_to_field(f, header_chunk(a, "indx"), 4, -1);
     },
     "holds frames but no ix00, yet the header shows an index", Finding::lag},
    // The same with the super index empty, but AVIF_HASINDEX still set:
    // readers that trust the idx1 would miss every later part.
    {"APartWithoutIndexBehindTheIndexFlag",
     [](Bytes& f, const AviContents& a) {
         to_junk(f, child(child(a.top.back(), "LIST", "movi"), "ix00"));
         add_to_field(f, header_chunk(a, "indx"), 4, -3);
     },
     "holds frames but no ix00, yet the header shows an index", Finding::lag},
    // One entry more, the room's zeros: it leads to no ix00.
    {"SuperIndexListsAPartMore",
     [](Bytes& f, const AviContents& a) { add_to_field(f, header_chunk(a, "indx"), 4, 1); },
     "indx uses more entries"},
    // The movi list of the last part ends before its ix00 and its last frame.
    {"MoviListEndsEarly",
     [](Bytes& f, const AviContents& a) {
         const RiffChunk& movi = child(a.top.back(), "LIST", "movi");
         add_to_field(f, movi, -4, -int32_t(movi.children.back().size + 8 + movi.children[0].size + 8));
     },
     "part 2 holds LIST:movi 00db ix00"},
    {"RiffPartEndsBeforeTheFile",
     [](Bytes& f, const AviContents& a) {
         add_to_field(f, a.top.back(), -4, -int32_t(child(a.top.back(), "LIST", "movi").size + 8));
         f.insert(f.end(), 4, 0);  // and the file holds more than its parts
     },
     "part"},
    {"TheFileEndsInsideAFrame", [](Bytes& f, const AviContents&) { f.resize(f.size() - 100); }, "runs past"},
    // A frame and half of another after the last part: not yet taken in.
    {"BytesAfterTheLastPart",
     [](Bytes& f, const AviContents& a) {
         const RiffChunk& frame = child(child(a.top.back(), "LIST", "movi"), "00db");
         const Bytes chunk(f.begin() + frame.at, f.begin() + frame.at + 8 + frame.size);
         f.insert(f.end(), chunk.begin(), chunk.end());
         f.insert(f.end(), chunk.begin(), chunk.begin() + 20);
     },
     "after the last part", Finding::lag},
    // The last part's sizes grow movi first, then RIFF.
    {"LastMoviListRunsPastItsPart",
     [](Bytes& f, const AviContents& a) { add_to_field(f, a.top.back(), -4, -8); },
     "runs past the end of its part", Finding::lag},
    {"EarlierMoviListRunsIntoTheNextPart",
     [](Bytes& f, const AviContents& a) { add_to_field(f, child(a.top[1], "LIST", "movi"), -4, 12); },
     "runs past its parent"},
};

class AviReaderFindsTheLie : public testing::TestWithParam<Lie> {};

// Each case changes one field of a sound file of three parts.
TEST_P(AviReaderFindsTheLie, InAFileOfThreeParts) {
    TempDir dir;
    const std::string path = dir / "clip.avi";
    const FrameGeometry g = frame_geometry(8, 4);
    AviWriterHandle writer = opened_avi(path, g, 25, 1, 12, 1024);
    for (int64_t k = 0; k < 12; ++k) {
        const Bytes frame = random_bytes(static_cast<size_t>(g.rgb_bytes), static_cast<uint32_t>(k));
        ASSERT_TRUE(avi_write_frame(*writer, g, k, frame.data()));
    }
    ASSERT_TRUE(avi_close(*writer));
    const AviContents sound = read_avi(path);
    ASSERT_TRUE(sound.problems.empty()) << testing::PrintToString(sound.problems);
    ASSERT_TRUE(sound.lags.empty()) << testing::PrintToString(sound.lags);
    ASSERT_EQ(sound.top.size(), 3u) << outline(sound.top);

    Bytes file = read_file(path);
    GetParam().tell(file, sound);
    write_file(path, file);
    const AviContents lying = read_avi(path);
    const std::vector<std::string>& findings = GetParam().kind == Finding::lie ? lying.problems : lying.lags;
    bool found = false;
    for (const std::string& p : findings) found = found || p.find(GetParam().found) != std::string::npos;
    EXPECT_TRUE(found) << "problems " << testing::PrintToString(lying.problems) << ", lags "
                       << testing::PrintToString(lying.lags);
    // A lag is not a lie: what claims less than the file holds claims nothing it lacks.
    if (GetParam().kind == Finding::lag) {
        EXPECT_TRUE(lying.problems.empty()) << testing::PrintToString(lying.problems);
    }
}

INSTANTIATE_TEST_SUITE_P(Lies, AviReaderFindsTheLie, testing::ValuesIn(lies),
                         [](const testing::TestParamInfo<Lie>& info) { return std::string(info.param.name); });

}  // namespace
