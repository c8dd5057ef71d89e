// SPDX-License-Identifier: BSD-2-Clause
// The run called directly, as the fuzz targets and any other caller do: it
// hands back how it ended, and checks the options it relies on itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "run/run.h"
#include "support/test_support.h"

namespace {
const char* interrupt_at_open = nullptr;
}  // namespace

// The run's opens of its planes (fopen64 with 64-bit file positions) reach
// the test's own first, through the linker's --wrap, which works in the
// static ARM64 build too, where no later fopen can be looked up: the open of
// `interrupt_at_open` comes with a SIGTERM, as if a user stopped the run
// while it opened its input.
extern "C" std::FILE* __real_fopen64(const char* name, const char* mode);
extern "C" std::FILE* __wrap_fopen64(const char* name, const char* mode) {
    if (interrupt_at_open != nullptr && std::strcmp(name, interrupt_at_open) == 0) raise(SIGTERM);
    return __real_fopen64(name, mode);
}

namespace {

struct OptionsCase {
    const char* name;
    RunOptions options;
};

// Each refused before anything is opened: the frame counts are 32-bit and
// exact only for the sizes the command line accepts.
TEST(RunConversion, RefusesWhatTheCommandLineRefuses) {
    TempDir dir;
    write_file(dir / "clip.y", std::vector<uint8_t>(4));
    write_file(dir / "clip.u", std::vector<uint8_t>(1));
    write_file(dir / "clip.v", std::vector<uint8_t>(1));
    const std::string prefix = dir / "clip", output = dir / "out.rgb";
    const auto options = [&](int32_t w, int32_t h) { return RunOptions{prefix.c_str(), output.c_str(), w, h}; };
    RunOptions no_rate = options(2, 2), no_scale = options(2, 2), no_prefix = options(2, 2),
               no_output = options(2, 2);
    no_rate.video_rate = 0;
    no_scale.video_scale = 0;
    no_prefix.input_prefix = nullptr;
    no_output.output_name = nullptr;
    const OptionsCase cases[] = {
        {"65536x65536", options(65536, 65536)},  // 2^32 pixels: wraps to 0
        {"26755x26755", options(26755, 26755)},  // the first square whose RGB frame passes 2^31
        {"INT32_MAXx1", options(INT32_MAX, 1)},
        {"INT32_MAXxINT32_MAX", options(INT32_MAX, INT32_MAX)},
        {"0x2", options(0, 2)},
        {"2x-2", options(2, -2)},
        {"rate 0", no_rate},
        {"scale 0", no_scale},
        {"no prefix", no_prefix},
        {"no output", no_output},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome run = run_conversion(c.options);
        EXPECT_EQ(run.end, RunEnd::failed);
        ASSERT_TRUE(run.failure);
        EXPECT_EQ(run.failure->message, "Required parameter missing or illegal.\n");
        EXPECT_FALSE(run.failure->reason.empty());
        EXPECT_FALSE(file_exists(output));
    }
}

TEST(RunConversion, AFinishedRunHasNoFailure) {
    TempDir dir;
    write_file(dir / "clip.y", {0, 0, 0, 0});
    write_file(dir / "clip.u", {128});
    write_file(dir / "clip.v", {128});
    const std::string prefix = dir / "clip", output = dir / "out.rgb";
    const RunOutcome run = run_conversion(RunOptions{prefix.c_str(), output.c_str(), 2, 2});
    EXPECT_EQ(run.end, RunEnd::converted);
    EXPECT_FALSE(run.failure) << run.failure->message << run.failure->reason;
    EXPECT_EQ(run.messages, stdout);
    EXPECT_EQ(read_file(output), std::vector<uint8_t>(12, 0));
}

// What a run takes as it is or leaves unconverted comes back with it, for
// the caller to print: the run itself writes nothing on standard error.
TEST(RunConversion, NoticesComeBackWithTheRun) {
    TempDir dir;
    // A frame of black, then a frame header cut short.
    const std::string stream = "YUV4MPEG2 W2 H2 XCOLORRANGE=FULL\nFRAME\n\x10\x10\x10\x10\x80\x80" "FR";
    write_file(dir / "clip.y4m", std::vector<uint8_t>(stream.begin(), stream.end()));
    const std::string input = dir / "clip.y4m", output = dir / "out.rgb";
    testing::internal::CaptureStderr();
    const RunOutcome run = run_conversion(RunOptions{input.c_str(), output.c_str()});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.end, RunEnd::converted);
    ASSERT_EQ(run.notices.size(), 2u);
    EXPECT_EQ(run.notices[0], input + ": full-range samples (XCOLORRANGE=FULL), converted as video-range ones");
    EXPECT_EQ(run.notices[1], input + ": the last 2 bytes are less than a whole frame and are not converted");
    EXPECT_EQ(read_file(output), std::vector<uint8_t>(12, 0));
}

// The interrupt state belongs to a run: one stopped by an interrupt before
// its output opened leaves the output untouched, and the next run in the
// same process converts every frame.
TEST(RunConversion, AnInterruptStopsOnlyTheRunItCameTo) {
    TempDir dir;
    write_file(dir / "clip.y", {0, 0, 0, 0});
    write_file(dir / "clip.u", {128});
    write_file(dir / "clip.v", {128});
    const std::string prefix = dir / "clip", first = dir / "first.rgb", second = dir / "second.rgb";
    const std::string v_plane = prefix + ".v";

    interrupt_at_open = v_plane.c_str();
    const RunOutcome stopped = run_conversion(RunOptions{prefix.c_str(), first.c_str(), 2, 2});
    interrupt_at_open = nullptr;
    EXPECT_EQ(stopped.end, RunEnd::interrupted);
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->message, "Error. Interrupted after 0 of 1 frames.\n");
    EXPECT_EQ(stopped.failure->reason, first + ": stopped by SIGTERM after 0 whole frames");
    EXPECT_FALSE(file_exists(first));

    const RunOutcome converted = run_conversion(RunOptions{prefix.c_str(), second.c_str(), 2, 2});
    EXPECT_EQ(converted.end, RunEnd::converted);
    EXPECT_FALSE(converted.failure);
    EXPECT_EQ(read_file(second), std::vector<uint8_t>(12, 0));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
}

// A failure is handed back, not printed: the caller reports it.
TEST(RunConversion, AFailureComesBackWithItsMessageAndReason) {
    TempDir dir;
    const std::string prefix = dir / "missing", output = dir / "out.rgb";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const RunOutcome run = run_conversion(RunOptions{prefix.c_str(), output.c_str(), 2, 2});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.end, RunEnd::failed);
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->message, "Unable to open file " + prefix + ".y.\n");
    EXPECT_TRUE(is_diagnostic("yuvrgb: " + run.failure->reason + "\n", prefix + ".y")) << run.failure->reason;
    EXPECT_FALSE(file_exists(output));
}

}  // namespace
