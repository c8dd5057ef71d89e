// SPDX-License-Identifier: BSD-2-Clause
// Runs that must fail with one message and status 1, and lose nothing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clip.h"

namespace {

// Placed in the output file before a run that must fail; finding these bytes unchanged proves the
// run neither truncated nor wrote it.
const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};

// A valid clip of three 4x2 frames, so 24 bytes of Y and 6 each of U and V. dir has to stay the
// first member, since prefix and output are built from it in declaration order.
struct Fixture {
    TempDir dir;
    std::string prefix = dir / "clip";
    std::string output = dir / "out.rgb";
    Fixture() { write_clip(prefix, random_clip(4, 2, 3, 5)); }
    // Reads prefix and output at the time of the call, so a test can point output elsewhere after
    // construction.
    ProcessResult run(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"-i", prefix, "-o", output, "-w", "4", "-h", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_yuvrgb(args);
    }
};

// A command-line failure: its message and the usage text, nothing else.
void expect_usage_failure(const ProcessResult& r, const std::string& message) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message + expected_usage(program_path()));
    EXPECT_EQ(r.err, "");
}

// A failed run: the message byte for byte, and on standard error why.
void expect_failure(const ProcessResult& r, const std::string& message, const std::string& subject) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    EXPECT_TRUE(is_diagnostic(r.err, subject)) << r.err;
}

TEST(CommandLineFailure, PrintsUsageAndCreatesNothing) {
    TempDir dir;
    // The height is left out and no planes were written, so the expected message also shows that
    // parameters are checked before any input is opened.
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "4"});
    expect_usage_failure(r, "Required parameter missing or illegal.\n");
    EXPECT_FALSE(file_exists(dir / "out.rgb"));
    expect_usage_failure(run_yuvrgb({"-x"}), "Error. Unknown switch: -x.\n\n");
    expect_usage_failure(run_yuvrgb({"x"}), "Error. Switch expected.\n\n");
}

TEST(CommandLineFailure, FrameTooLargeForItsSizes) {
    Fixture f;
    // Each side is an ordinary number, but 65536 x 65536 is 2^32 pixels, a product that would wrap
    // to 0 in 32 bits.
    expect_usage_failure(run_yuvrgb({"-i", f.prefix, "-o", f.output, "-w", "65536", "-h", "65536"}),
                         "Required parameter missing or illegal.\n");
}

struct PlaneCase {
    const char* name;
    const char* missing;  // extension removed or made a folder
    bool folder;
};
// GoogleTest finds PrintTo by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class PlaneFailure : public testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneFailure, NamesThePlaneAndLeavesOutputAlone) {
    Fixture f;
    write_file(f.output, precious);
    const std::string plane = f.prefix + "." + GetParam().missing;
    // The file has to go in both kinds of case, because mkdir fails while something of that name
    // exists.
    ASSERT_EQ(unlink(plane.c_str()), 0);
    // On Linux a folder can be opened for reading and only the read fails, yet the run must report
    // it as a plane that could not be opened.
    if (GetParam().folder) {
        ASSERT_EQ(mkdir(plane.c_str(), 0755), 0);
    }
    expect_failure(f.run(), "Unable to open file " + plane + ".\n", plane);
    EXPECT_EQ(read_file(f.output), precious);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneFailure,
                         testing::Values(PlaneCase{"MissingY", "y", false}, PlaneCase{"MissingU", "u", false},
                                         PlaneCase{"MissingV", "v", false}, PlaneCase{"FolderY", "y", true},
                                         PlaneCase{"FolderV", "v", true}),
                         [](const testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    // Plane lengths in bytes. One 4x2 frame takes 8 of Y and 2 each of U and V.
    size_t y, u, v;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class LengthFailure : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthFailure, RefusedBeforeTheOutputIsTouched) {
    Fixture f;
    // Replaces the planes that the fixture wrote, so the lengths under test are the only thing
    // wrong with the run.
    write_file(f.prefix + ".y", random_bytes(GetParam().y, 1));
    write_file(f.prefix + ".u", random_bytes(GetParam().u, 2));
    write_file(f.prefix + ".v", random_bytes(GetParam().v, 3));
    write_file(f.output, precious);
    const ProcessResult r = f.run();
    expect_failure(r, "Input file lengths are inconsistent.\n", f.prefix + ".y, " + f.prefix + ".u, " + f.prefix + ".v");
    // Standard error must also give the lengths in plane order, for example "24, 6 and 4 bytes".
    const std::string lengths = std::to_string(GetParam().y) + ", " + std::to_string(GetParam().u) + " and " +
                                std::to_string(GetParam().v) + " bytes";
    EXPECT_NE(r.err.find(lengths), std::string::npos) << r.err;
    EXPECT_EQ(read_file(f.output), precious);
}

// Each case breaks a different rule. 24, 6, 4 has unequal chroma planes; 24, 4, 4 has equal ones,
// but 4 x 4 is 16 and not 24; 20, 5, 5 satisfies both rules, but 20 / 8 is two and a half frames.
INSTANTIATE_TEST_SUITE_P(Cases, LengthFailure,
                         testing::Values(LengthCase{"UAndVDiffer", 24, 6, 4}, LengthCase{"YNotFourTimesU", 24, 4, 4},
                                         LengthCase{"YNotWholeFrames", 20, 5, 5}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(OutputFailure, MissingFolder) {
    Fixture f;
    f.output = f.dir / "no/such/folder/out.rgb";
    expect_failure(f.run(), "Error. Output file could not be opened.\n", f.output);
}

TEST(OutputFailure, OutputThatIsAnInputIsRefused) {
    Fixture f;
    const std::vector<uint8_t> y = read_file(f.prefix + ".y"), v = read_file(f.prefix + ".v");
    // The symbolic link, the hard link and the detours through ".." reach an input under another
    // name, so comparing names as text would not find them. In the last name .avi belongs to a
    // folder, not to the output itself.
    ASSERT_EQ(symlink((f.prefix + ".y").c_str(), (f.dir / "link.rgb").c_str()), 0);
    ASSERT_EQ(link((f.prefix + ".v").c_str(), (f.dir / "hard.rgb").c_str()), 0);
    ASSERT_EQ(mkdir((f.dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((f.dir / "sub.avi").c_str(), 0755), 0);
    for (const std::string& output : {f.prefix + ".y", f.dir / "sub/../clip.u", f.dir / "link.rgb",
                                      f.dir / "hard.rgb", f.dir / "sub.avi/../clip.y"}) {
        // The same fixture serves all five names, so an input damaged by one run stays damaged
        // until the checks after the loop.
        f.output = output;
        expect_failure(f.run(), "Error. Output file is one of the input files.\n", output);
    }
    EXPECT_EQ(read_file(f.prefix + ".y"), y);
    EXPECT_EQ(read_file(f.prefix + ".v"), v);
    // Three frames of two bytes; a U plane opened for writing would have been cut to nothing.
    EXPECT_EQ(read_file(f.prefix + ".u").size(), 6u);
}

TEST(OutputFailure, FullDeviceIsNeverSuccess) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // Tiny frames may sit in a stream buffer until the close; a large one fails at once.
    Fixture f;
    f.output = "/dev/full";
    const ProcessResult tiny = f.run();
    EXPECT_EQ(tiny.status, 1);
    // Only the end is compared, because a progress line may precede the message when the write
    // fails as late as the close.
    EXPECT_TRUE(tiny.out.ends_with("Error. fwrite failed.\n")) << tiny.out;
    TempDir dir;
    // One frame is 3 MiB of RGB, and here the output must be the message alone, with no progress
    // line before it.
    write_clip(dir / "big", random_clip(1024, 1024, 1, 9));
    expect_failure(run_yuvrgb({"-i", dir / "big", "-o", "/dev/full", "-w", "1024", "-h", "1024"}),
                   "Error. fwrite failed.\n", "/dev/full");
}

// Programs started meanwhile may map at most `bytes` of address space.
struct AddressSpaceLimit {
    // Lowers the soft limit of the test process itself, which started programs inherit. The hard
    // limit is kept, so that the destructor may raise the soft one again.
    explicit AddressSpaceLimit(rlim_t bytes) {
        getrlimit(RLIMIT_AS, &saved);
        const rlimit limit{bytes, saved.rlim_max};
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
    rlimit saved{};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
// GCC announces the sanitizer with a macro, Clang through __has_feature, which is used only where
// it is defined because other preprocessors would reject the call.
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// The largest frame there is: its planes (about 1 GiB) fit under the limit,
// its 2 GiB RGB frame buffer does not. The buffer is asked for whole, even
// though a run fills it only a band at a time.
TEST(MemoryFailure, AFrameBufferThatCannotBeHad) {
    if (address_sanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
    const char* launcher = std::getenv("YUVRGB_LAUNCHER");
    if (launcher != nullptr && *launcher != '\0') GTEST_SKIP() << "an emulator needs address space of its own";
    TempDir dir;
    // Empty planes are enough, since the buffers are sized by the frame and not by what the planes
    // hold.
    write_clip(dir / "clip", Clip{});
    ProcessResult r;
    {
        // 32768 x 21845 x 3 is 2,147,450,880 bytes, 32,768 short of 2^31, so one more row would
        // pass it. The limit is 1600 MiB, and the inner block lifts it before the results are
        // checked.
        const AddressSpaceLimit limit(rlim_t{1600} << 20);
        r = run_yuvrgb({"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "32768", "-h", "21845"});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Memory allocation failed.\n");
    EXPECT_TRUE(r.err.starts_with("yuvrgb: frame buffers of ")) << r.err;
    // The buffers must be had before the output is opened, or a failed run would leave an empty
    // file behind.
    EXPECT_FALSE(file_exists(dir / "out.rgb"));
}

}  // namespace
