// SPDX-License-Identifier: BSD-2-Clause
// --version and --help as a user or a packaging tool types them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "cli/command_line.h"
#include "clip.h"
#include "convert/convert.h"

namespace {

TEST(VersionAndHelp, VersionIsOneLineWithTheVersionAndThePathARunUses) {
    const ProcessResult r = run_yuvrgb({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(r.out, parts, std::regex("yuvrgb ([^ ]+) \\(([a-z0-9]+)\\)\n"))) << r.out;
    EXPECT_EQ(parts[1], YUVRGB_EXPECTED_VERSION);
    // A program started through a launcher may run on another CPU model or
    // architecture; run here, it chooses what this process chooses, by the
    // same CPU and the same YUVRGB_PATH.
    if (!launched()) {
        const ConvertPath* chosen = chosen_convert_path();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(parts[2], chosen->name);
    }
}

// The usage text as the errors print it, then a few lines on the other inputs.
TEST(VersionAndHelp, HelpPrintsTheUsageThenTheInputsAndSucceeds) {
    const ProcessResult r = run_yuvrgb({"--help"});
    EXPECT_EQ(r.status, 0);
    const std::string usage = expected_usage(program_path());
    ASSERT_EQ(r.out.substr(0, usage.size()), usage);
    const std::string inputs = r.out.substr(usage.size());
    EXPECT_EQ(inputs.substr(0, 2), "\nW");
    for (const char* named : {"standard input", "YUV4MPEG2", "I420", "-videorate"}) {
        EXPECT_NE(inputs.find(named), std::string::npos) << named;
    }
    EXPECT_EQ(r.err, "");
}

// Beside anything else they are unknown switches: the run does not start.
TEST(VersionAndHelp, InAnyOtherCommandLineTheyAreUnknownSwitches) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(2, 2, 1, 3));
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "2", "-h", "2", "--version"}, "--version"},
        {{"--help", "-i", dir / "clip", "-o", dir / "out.rgb", "-w", "2", "-h", "2"}, "--help"},
        {{"--version", "--help"}, "--version"},
        {{"-version"}, "-version"},
        {{"--HELP"}, "--help"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = run_yuvrgb(c.args);
        EXPECT_EQ(r.status, 1) << c.named;
        EXPECT_EQ(r.out, "Error. Unknown switch: " + std::string(c.named) + ".\n\n" + expected_usage(program_path()));
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(file_exists(dir / "out.rgb"));
}

// A text that cannot be written fails as any message does: status 1, and
// the reason on standard error.
TEST(VersionAndHelp, ATextThatCannotBeWrittenFails) {
    if (launched()) GTEST_SKIP() << "/dev/full does not reach a program under a launcher as it reaches a Linux one";
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0) << "no /dev/full";
    for (const char* request : {"--version", "--help"}) {
        SCOPED_TRACE(request);
        const ProcessResult r = run_yuvrgb({request}, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(is_diagnostic(r.err, "standard output")) << r.err;
    }
    close(full);
}

}  // namespace
