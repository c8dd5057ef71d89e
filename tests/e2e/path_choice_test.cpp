// SPDX-License-Identifier: BSD-2-Clause
// YUVRGB_PATH: a run on a conversion path chosen by hand, and the refusal of
// a name that is unknown or that this CPU lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "clip.h"
#include "convert/convert.h"

namespace {

const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};

struct Fixture {
    TempDir dir;
    std::string prefix = dir / "clip";
    std::string output = dir / "out.rgb";
    ProcessResult run(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"-i", prefix, "-o", output, "-w", "70", "-h", "6"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_yuvrgb(args);
    }
};

const std::string offers_prefix = "yuvrgb: YUVRGB_PATH: this CPU offers ";

// The paths the program offers on this CPU (which, run through an emulator,
// is not the test's own), from its answer to a name no table has.
std::vector<std::string> offered_paths() {
    const ScopedEnvironment chosen("YUVRGB_PATH", "no-such-path");
    const ProcessResult r = run_yuvrgb({"-i", "clip", "-o", "out.rgb", "-w", "2", "-h", "2"});
    std::vector<std::string> names;
    if (!r.err.starts_with(offers_prefix)) return names;
    std::istringstream words(r.err.substr(offers_prefix.size()));
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PathChoice, TheProgramOffersTheReferenceFirst) {
    const std::vector<std::string> offered = offered_paths();
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "reference");
}

// Every name is refused the same way: one message, the offered paths on
// standard error, status 1. The run stops before it opens anything (the
// planes do not exist), and an output that exists keeps its bytes.
TEST(PathChoice, AnUnknownNameOrAPathThisCpuLacksStopsTheRun) {
    const std::vector<std::string> offered = offered_paths();
    std::vector<std::string> refused = {"none", "AVX2", "sse4.1", " sse2", "reference,sse2"};
    for (const ConvertPath& p : convert_paths()) {
        if (!contains(offered, p.name)) refused.push_back(p.name);  // in the table, not on this CPU
    }
    for (const std::string& name : refused) {
        Fixture f;
        write_file(f.output, precious);
        const ScopedEnvironment chosen("YUVRGB_PATH", name);
        const ProcessResult r = f.run();
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "Error. Unknown conversion path: " + name + ".\n");
        EXPECT_TRUE(is_diagnostic(r.err, "YUVRGB_PATH")) << r.err;
        EXPECT_TRUE(r.err.starts_with(offers_prefix + "reference")) << r.err;
        EXPECT_EQ(read_file(f.output), precious) << name;
        EXPECT_FALSE(file_exists(f.prefix + ".y"));
    }
}

// The command line is checked first: its errors win over the path's.
TEST(PathChoice, ACommandLineErrorComesBeforeThePath) {
    const ScopedEnvironment chosen("YUVRGB_PATH", "none");
    const ProcessResult r = run_yuvrgb({"-x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error. Unknown switch: -x.\n\n" + expected_usage(program_path()));
    EXPECT_EQ(r.err, "");
}

// --version names the path a run would take, each offered one as it is
// chosen, and refuses a name no table has as a run does; --help needs no path.
TEST(PathChoice, VersionNamesTheChosenPathAndRefusesAnUnknownOne) {
    for (const std::string& name : offered_paths()) {
        const ScopedEnvironment chosen("YUVRGB_PATH", name);
        const ProcessResult r = run_yuvrgb({"--version"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, std::string("yuvrgb ") + YUVRGB_EXPECTED_VERSION + " (" + name + ")\n");
        EXPECT_EQ(r.err, "");
    }
    const ScopedEnvironment chosen("YUVRGB_PATH", "none");
    const ProcessResult version = run_yuvrgb({"--version"});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.out, "Error. Unknown conversion path: none.\n");
    EXPECT_TRUE(is_diagnostic(version.err, "YUVRGB_PATH")) << version.err;
    const ProcessResult help = run_yuvrgb({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(expected_usage(program_path()))) << help.out;
    EXPECT_EQ(help.err, "");
}

// Each offered path, and an empty variable (the best path), converts every
// frame as the reference does, in both matrices and orders, with a tail
// after the vector steps.
TEST(PathChoice, EveryOfferedPathConvertsAsTheReference) {
    std::vector<std::string> names = offered_paths();
    names.push_back("");
    const int width = 70, height = 6, frames = 2;
    for (const std::string& name : names) {
        Fixture f;
        const Clip clip = random_clip(width, height, frames, 21);
        write_clip(f.prefix, clip);
        const ScopedEnvironment chosen("YUVRGB_PATH", name);
        for (Switches s : {Switches{false, false, true}, Switches{false, true, false}, Switches{true, false, false},
                           Switches{true, true, true}}) {
            std::vector<std::string> extra;
            if (s.studio) extra.push_back("-rgb16-235");
            if (s.bgr) extra.push_back("-bgr");
            if (!s.flip) extra.push_back("-noflip");
            const ProcessResult r = f.run(extra);
            ASSERT_EQ(r.status, 0) << name << ": " << r.out << r.err;
            EXPECT_EQ(r.out, progress_lines(frames));
            EXPECT_EQ(read_file(f.output), model_frames(clip, width, height, width / 2, height / 2, frames, s))
                << "path '" << name << "' studio " << s.studio << " bgr " << s.bgr << " flip " << s.flip;
        }
    }
}

}  // namespace
