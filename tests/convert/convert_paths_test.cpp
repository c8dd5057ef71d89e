// SPDX-License-Identifier: BSD-2-Clause
// Every vector path of the table against the reference: all 2^24 (Y, U, V)
// triples, and whole frames of awkward sizes, in both matrices and orders.
// A path this CPU lacks is skipped, with the reason.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_kernels.h"
#include "convert/halfway_tables.h"
#include "support/every_triple.h"
#include "support/guarded_rows.h"
#include "support/random_bytes.h"

namespace {

const ConvertOptions all_options[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string describe(ConvertOptions o) {
    return std::string(o.studio_range ? "studio" : "full") + (o.bgr_order ? " bgr" : " rgb");
}

struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    int chroma_width, chroma_rows;
    YuvPlanes planes() const { return YuvPlanes{y.data(), u.data(), v.data(), width, height, chroma_width, chroma_rows}; }
};

// Chroma rounded up at odd edges, or whole blocks only.
Frame random_frame(int width, int height, uint32_t seed, bool rounded_up = false) {
    const size_t luma = static_cast<size_t>(width) * height;
    const int cw = rounded_up ? (width + 1) / 2 : width / 2, ch = rounded_up ? (height + 1) / 2 : height / 2;
    const size_t chroma = rounded_up ? size_t(cw) * ch : luma / 4;
    return Frame{width, height, random_bytes(luma, seed), random_bytes(chroma, seed + 1), random_bytes(chroma, seed + 2),
                 cw, ch};
}

// Rows first .. first + rows - 1 of the frame converted with the path, top
// row first or mirrored (bottom-up, through a negative stride), between
// guard bytes: a write outside the rows fails the test.
std::vector<uint8_t> convert_band(const ConvertPath& path, const Frame& f, int first, int rows, ConvertOptions o,
                                  bool mirrored = false) {
    GuardedRows out = guarded_rows(3 * static_cast<size_t>(f.width), rows);
    const ptrdiff_t stride = guarded_stride(out);
    convert_rows(path, f.planes(), first, rows, o, guarded_row(out, mirrored ? rows - 1 : 0),
                 mirrored ? -stride : stride);
    EXPECT_EQ(guard_damage(out), "") << path.name << ", " << f.width << "x" << f.height << " rows " << first << "+"
                                     << rows << (mirrored ? " mirrored" : "");
    return guarded_contents(out);
}

std::vector<uint8_t> convert_with(const ConvertPath& path, const Frame& f, ConvertOptions o) {
    return convert_band(path, f, 0, f.height, o);
}

bool every_cpu() { return true; }

Frame every_triple_frame() {
    TripleFrame t = every_triple(8192);
    return Frame{t.width, t.height, std::move(t.y), std::move(t.u), std::move(t.v), t.width / 2, t.height / 2};
}

// The first pixel where two conversions of the frame differ, as text.
std::string first_difference(const Frame& f, const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == got[i]) continue;
        const size_t p = i / 3, row = p / f.width, col = p % f.width;
        const size_t chroma = std::min(row / 2, static_cast<size_t>(f.chroma_rows - 1)) * f.chroma_width +
                              std::min(col / 2, static_cast<size_t>(f.chroma_width - 1));
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%zu, %zu) Y %d U %d V %d byte %zu: expected %d, got %d", row, col,
                      f.y[p], f.u.empty() ? 128 : f.u[chroma], f.v.empty() ? 128 : f.v[chroma], i % 3, expected[i],
                      got[i]);
        return text;
    }
    return "";
}

#if YUVRGB_AVX512_EMULATED_TEST
}  // namespace
// The AVX-512 kernel built against an emulation of its instructions
// (convert_avx512_emulated.cpp): this build proves it on any CPU.
void convert_row_pair_avx512_emulated(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                      int width, int chroma_width, ConvertOptions options, uint8_t* out0,
                                      uint8_t* out1);
namespace {

std::vector<const ConvertPath*> vector_paths() {
    static const ConvertPath emulated{"avx512_emulated", "", every_cpu, convert_row_pair_avx512_emulated,
                                        avx512_step};
    return {&emulated};
}
#else
// The vector paths of the table, each a case of the tests below.
std::vector<const ConvertPath*> vector_paths() {
    std::vector<const ConvertPath*> paths;
    for (const ConvertPath& p : convert_paths()) {
        if (&p != &reference_path()) paths.push_back(&p);
    }
    return paths;
}
#endif

// Whether Linux's /proc/cpuinfo lists the feature, which it names as the
// table does but with "_" for "."; false where there is no such file.
bool cpuinfo_lists(std::string feature) {
    std::replace(feature.begin(), feature.end(), '.', '_');
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string word; words >> word;) {
            if (word == feature) return true;
        }
    }
    return false;
}

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Skips the test where the CPU lacks the path. Under CI a path that the CPU
// has must run: a check that wrongly answers no fails the test instead.
void require_path(const ConvertPath& p) {
    if (p.cpu_has()) return;
    if (under_ci() && cpuinfo_lists(p.cpu_feature)) {
        FAIL() << "/proc/cpuinfo lists " << p.cpu_feature << ", but the " << p.name << " path says the CPU lacks it";
    }
    GTEST_SKIP() << "this CPU has no " << p.cpu_feature << " for the " << p.name << " path";
}

class PathTest : public testing::TestWithParam<const ConvertPath*> {
protected:
    void SetUp() override { require_path(path()); }
    const ConvertPath& path() const { return *GetParam(); }
};

std::string path_name(const testing::TestParamInfo<const ConvertPath*>& info) { return info.param->name; }
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PathTest);

// The table's own tests; the emulated build has only the tests of its path.
#if !YUVRGB_AVX512_EMULATED_TEST
TEST(ConvertPaths, TheReferenceComesFirstAndEveryCpuHasIt) {
    ASSERT_FALSE(convert_paths().empty());
    EXPECT_EQ(&convert_paths().front(), &reference_path());
    EXPECT_STREQ(reference_path().name, "reference");
    EXPECT_TRUE(reference_path().cpu_has());
}

// The dispatch takes the last row of the table that the CPU has.
TEST(ConvertPaths, TheBestPathIsTheFastestThisCpuHas) {
    const ConvertPath* fastest = &reference_path();
    for (const ConvertPath& p : convert_paths()) {
        if (p.cpu_has()) fastest = &p;
    }
    EXPECT_EQ(&best_convert_path(), fastest) << "chosen " << best_convert_path().name << ", fastest " << fastest->name;
}

// A build for one of these architectures that leaves a path out would never
// test or run it.
TEST(ConvertPaths, TheTableHoldsEveryPathOfTheArchitecture) {
#if defined(__x86_64__) || defined(__i386__)
    const std::vector<std::string> expected = {"reference", "sse2", "sse41", "avx2", "avx512"};
#elif defined(__aarch64__)
    const std::vector<std::string> expected = {"reference", "neon"};
#else
    const std::vector<std::string> expected = {"reference"};
#endif
    std::vector<std::string> names;
    for (const ConvertPath& p : convert_paths()) names.push_back(p.name);
    EXPECT_EQ(names, expected);
}

// A row kernel that changes one byte just outside a row it converts: before
// or past the end of the first row of each pair.
template <int Offset>
void overrunning_kernel(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                        int chroma_width, ConvertOptions options, uint8_t* out0, uint8_t* out1) {
    convert_row_pair_reference(y0, y1, u, v, width, chroma_width, options, out0, out1);
    uint8_t* outside = Offset < 0 ? out0 - 1 : out0 + 3 * width;
    *outside ^= 1;
}

// The guard bytes of these tests catch a kernel that writes one byte outside
// its rows, in either direction, top row first and mirrored.
TEST(GuardBytes, CatchAOneByteWriteOutsideTheRows) {
    const ConvertPath before{"before", "", every_cpu, overrunning_kernel<-1>, 1};
    const ConvertPath past{"past", "", every_cpu, overrunning_kernel<1>, 1};
    const Frame f = random_frame(35, 4, 5);
    for (bool mirrored : {false, true}) {
        EXPECT_NONFATAL_FAILURE(convert_band(past, f, 0, 4, {}, mirrored), "byte 1 past the end of row");
        EXPECT_NONFATAL_FAILURE(convert_band(before, f, 0, 4, {}, mirrored), "changed");
    }
    EXPECT_NONFATAL_FAILURE(convert_with(past, f, {}), "byte 1 past the end of row 0 changed");
    EXPECT_NONFATAL_FAILURE(convert_with(before, f, {}), "byte 1 before row 0 changed");
}

#if defined(__x86_64__) || defined(__i386__)
// Every feature the AVX-512 kernel needs, then each one missing: the bits as
// the processor manuals number them.
TEST(ConvertPaths, TheAvx512PathNeedsEveryFeatureAndTheOsToSaveItsRegisters) {
    const X86Features all{1u << 27, 0xe7, (1u << 16) | (1u << 30) | (1u << 31), 1u << 1};
    EXPECT_TRUE(avx512_usable(all));
    const struct {
        const char* missing;
        unsigned X86Features::*word;
        unsigned bit;
    } cases[] = {{"OSXSAVE", &X86Features::leaf1_ecx, 27},     {"SSE state", &X86Features::xcr0, 1},
                 {"AVX state", &X86Features::xcr0, 2},          {"opmask state", &X86Features::xcr0, 5},
                 {"ZMM upper halves", &X86Features::xcr0, 6},   {"ZMM16-31", &X86Features::xcr0, 7},
                 {"AVX-512F", &X86Features::leaf7_ebx, 16},     {"AVX-512BW", &X86Features::leaf7_ebx, 30},
                 {"AVX-512VL", &X86Features::leaf7_ebx, 31},    {"AVX-512VBMI", &X86Features::leaf7_ecx, 1}};
    for (const auto& c : cases) {
        X86Features f = all;
        f.*c.word &= ~(1u << c.bit);
        EXPECT_FALSE(avx512_usable(f)) << "without " << c.missing;
    }
}
#endif

#endif

struct ExhaustiveCase {
    const ConvertPath* path;
    ConvertOptions options;
};

void PrintTo(const ExhaustiveCase& c, std::ostream* os) { *os << c.path->name << ", " << describe(c.options); }

class EveryTriple : public testing::TestWithParam<ExhaustiveCase> {
protected:
    void SetUp() override { require_path(*GetParam().path); }
};

// One case per path, matrix and order, so that they run side by side.
std::vector<ExhaustiveCase> exhaustive_cases() {
    std::vector<ExhaustiveCase> cases;
    for (const ConvertPath* p : vector_paths()) {
        for (ConvertOptions o : all_options) cases.push_back({p, o});
    }
    return cases;
}

std::string exhaustive_name(const testing::TestParamInfo<ExhaustiveCase>& info) {
    std::string name = std::string(info.param.path->name) + "_" + describe(info.param.options);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

TEST_P(EveryTriple, MatchesTheReference) {
    const Frame f = every_triple_frame();
    const ConvertOptions o = GetParam().options;
    const std::vector<uint8_t> expected = convert_with(reference_path(), f, o);
    const std::vector<uint8_t> got = convert_with(*GetParam().path, f, o);
    EXPECT_TRUE(expected == got) << first_difference(f, expected, got);
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryTriple, testing::ValuesIn(exhaustive_cases()), exhaustive_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryTriple);

// Odd sizes, sizes with no whole block, widths that leave every length of
// tail after the vector steps, odd widths users have, and widths around the
// step boundaries of the path: one less, one more and the step itself, at
// one, two and three steps.
std::vector<std::array<int, 2>> awkward_sizes(int step) {
    std::vector<std::array<int, 2>> sizes = {
        {1, 1},  {1, 6},  {7, 1},  {2, 2},   {3, 3},   {2, 3},    {3, 2},    {4, 5},    {17, 4},  {31, 3},
        {32, 2}, {33, 5}, {34, 4}, {63, 6},  {64, 2},  {65, 3},   {66, 7},   {95, 4},   {97, 9},  {127, 2},
        {130, 5}, {175, 3}, {177, 2}, {1365, 3}, {1367, 2}, {1919, 3}, {1920, 4}, {1921, 2}};
    int height = 1;
    for (int k = 1; k <= 3; ++k) {
        for (int width : {k * step - 1, k * step, k * step + 1}) sizes.push_back({width, height++ % 4 + 2});
    }
    return sizes;
}

TEST_P(PathTest, RandomFramesOfEverySizeMatchTheReference) {
    uint32_t seed = 1;
    for (const auto& size : awkward_sizes(path().step)) {
        for (bool rounded_up : {false, true}) {
            const Frame f = random_frame(size[0], size[1], seed += 3, rounded_up);
            for (ConvertOptions o : all_options) {
                const std::vector<uint8_t> expected = convert_with(reference_path(), f, o);
                const std::vector<uint8_t> got = convert_with(path(), f, o);
                EXPECT_TRUE(expected == got) << describe(o) << ", " << f.width << "x" << f.height
                                             << (rounded_up ? " rounded up" : "") << ": "
                                             << first_difference(f, expected, got);
            }
        }
    }
}

// Every triple of the matrix whose G lies on a half in exact decimals.
std::vector<std::array<uint8_t, 3>> green_halves(bool studio) {
    std::vector<std::array<uint8_t, 3>> found;
    for (int y = 0; y < 256; ++y) {
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < 256; ++v) {
                const int n = studio ? 1000 * y - 698 * (v - 128) - 336 * (u - 128)
                                     : 1164 * (y - 16) - 813 * (v - 128) - 392 * (u - 128);
                if (((n % 1000) + 1000) % 1000 == 500) {
                    found.push_back({static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v)});
                }
            }
        }
    }
    return found;
}

// Pictures full of G halves, where the kernels take the doubles' rounding
// from their tables: runs of blocks of one colour (flat areas, which look
// their halves up once) broken by other colours at every distance, so that
// no step takes another step's roundings. The odd last column takes the
// last block's colour, or, with chroma rounded up, a colour of its own.
TEST_P(PathTest, FramesOfHalvesMatchTheReference) {
    for (const auto& [studio, chroma_width] : {std::pair{false, 113}, std::pair{true, 113}, std::pair{false, 114},
                                               std::pair{true, 114}}) {
        const std::vector<std::array<uint8_t, 3>> halves = green_halves(studio);
        const std::vector<uint8_t> picks = random_bytes(4096, studio ? 8 : 9);
        Frame f{227, 6, std::vector<uint8_t>(227 * 6), {}, {}, chroma_width, 3};
        size_t pick = 0;
        std::array<uint8_t, 3> colour = halves.front();
        for (int i = 0; i < f.chroma_rows; ++i) {
            for (int j = 0; j < f.chroma_width; ++j) {
                // A new colour after runs of 1 to 64 blocks.
                if (picks[pick++ % picks.size()] % 64 < 2 + j % 3) {
                    colour = halves[(picks[pick % picks.size()] * 7919u + picks[(pick + 1) % picks.size()] * 131u +
                                     pick) % halves.size()];
                    pick += 2;
                }
                for (int p = 0; p < 4; ++p) {
                    const int column = 2 * j + p % 2;
                    if (column < f.width) f.y[(2 * i + p / 2) * f.width + column] = colour[0];
                }
                f.u.push_back(colour[1]);
                f.v.push_back(colour[2]);
            }
        }
        for (int c = 2 * f.chroma_width; c < f.width; ++c) {
            for (int r = 0; r < f.height; ++r) f.y[r * f.width + c] = f.y[r * f.width + c - 1];
        }
        for (bool bgr : {false, true}) {
            const ConvertOptions o{studio, bgr};
            const std::vector<uint8_t> expected = convert_with(reference_path(), f, o);
            const std::vector<uint8_t> got = convert_with(path(), f, o);
            EXPECT_TRUE(expected == got) << describe(o) << ", chroma width " << chroma_width << ": "
                                         << first_difference(f, expected, got);
        }
    }
}

// A flat run of one G-halfway colour with one chroma sample of another that
// shares its U or its V but rounds its halves the other way, at every place
// of a step: no step takes the run's rounding for all its samples.
TEST_P(PathTest, OneOtherSampleInAFlatRunOfHalvesMatchesTheReference) {
    const std::vector<std::array<uint8_t, 3>> halves = green_halves(false);
    const auto down = [](const std::array<uint8_t, 3>& c) { return full_green_rounds_down(c[1], c[2]); };
    const std::array<uint8_t, 3> run = halves.front();
    for (const int shared : {1, 2}) {
        const auto other = std::find_if(halves.begin(), halves.end(), [&](const std::array<uint8_t, 3>& c) {
            return c[shared] == run[shared] && down(c) != down(run);
        });
        ASSERT_NE(other, halves.end());
        for (int k = 0; k < 32; ++k) {
            Frame f{64, 2, std::vector<uint8_t>(128), {}, {}, 32, 1};
            for (int j = 0; j < 32; ++j) {
                const std::array<uint8_t, 3>& c = j == k ? *other : run;
                for (int p = 0; p < 4; ++p) f.y[p / 2 * 64 + 2 * j + p % 2] = c[0];
                f.u.push_back(c[1]);
                f.v.push_back(c[2]);
            }
            const ConvertOptions o{false, false};
            const std::vector<uint8_t> expected = convert_with(reference_path(), f, o);
            const std::vector<uint8_t> got = convert_with(path(), f, o);
            EXPECT_TRUE(expected == got) << (shared == 1 ? "U" : "V") << " shared, other sample at " << k << ": "
                                         << first_difference(f, expected, got);
        }
    }
}

// Bands that start on odd rows and a negative stride give the rows of the
// whole frame, in the places asked for.
TEST_P(PathTest, BandsAndMirroredRowsMatchTheWholeFrame) {
    const ConvertOptions o{false, false};
    for (const std::array<int, 2> size : {std::array{70, 9}, std::array{65, 10}, std::array{1, 5}}) {
        const Frame f = random_frame(size[0], size[1], 77);
        const size_t row_bytes = 3 * static_cast<size_t>(f.width);
        const std::vector<uint8_t> whole = convert_with(reference_path(), f, o);
        for (int first = 0; first < f.height; ++first) {
            for (int rows = 1; first + rows <= f.height; ++rows) {
                const std::vector<uint8_t> band = convert_band(path(), f, first, rows, o);
                const std::vector<uint8_t> mirrored = convert_band(path(), f, first, rows, o, true);
                for (int r = 0; r < rows; ++r) {
                    const uint8_t* expected = whole.data() + (first + r) * row_bytes;
                    ASSERT_EQ(0, std::memcmp(expected, band.data() + r * row_bytes, row_bytes))
                        << f.width << "x" << f.height << " band " << first << "+" << rows;
                    ASSERT_EQ(0, std::memcmp(expected, mirrored.data() + (rows - 1 - r) * row_bytes, row_bytes))
                        << "mirrored " << f.width << "x" << f.height << " band " << first << "+" << rows;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, testing::ValuesIn(vector_paths()), path_name);

}  // namespace

// Names a path in the messages of the tests that take it.
void PrintTo(const ConvertPath* path, std::ostream* os) { *os << path->name; }
