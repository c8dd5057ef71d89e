// SPDX-License-Identifier: BSD-2-Clause
// One writer per output: a file opened by name is locked before it is
// emptied, so that a second run on it is refused with the output's open
// message before it changes a byte, and the first run goes on undisturbed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "clip.h"
#include "failing_calls.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes precious = {'k', 'e', 'e', 'p'};

struct OutputCase {
    const char* name;
    const char* refused;  // the open message of its mode
};
const OutputCase output_cases[] = {
    {"out.rgb", "Error. Output file could not be opened.\n"},
    {"out.avi", "Error when opening the output file.\n"},
};

// The run refused: its message, and why on standard error.
void expect_refused(const ProcessResult& r, const std::string& message, const std::string& output) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    EXPECT_EQ(r.err, "yuvrgb: " + output + ": another run is writing it, or another program holds it locked\n");
}

// What a finished run of `clip` leaves in `output`.
void expect_whole_output(const std::string& output, const Clip& clip, int w, int h, int frames) {
    const Bytes converted = model_frames(clip, w, h, w / 2, h / 2, frames);
    if (output.ends_with(".rgb")) {
        EXPECT_TRUE(read_file(output) == converted) << output;
    } else {
        const AviContents avi = expect_truthful_avi(output, avi_stored_rows(converted, w), avi_stored_row_bytes(w) * h,
                                                    AviEnding::finished);
        EXPECT_EQ(avi.strh.length, uint32_t(frames));
    }
}

// The first run is held in its frame loop by its own progress lines: far more
// of them than a pipe takes, and the test reads none until the second run
// has been refused.
TEST(OneWriter, ASecondRunOnTheSameOutputIsRefusedAndTheFirstGoesOn) {
    constexpr int w = 8, h = 4, frames = 20000;
    TempDir dir;
    const Clip first = random_clip(w, h, frames, 81), second = random_clip(w, h, 2, 82);
    write_clip(dir / "first", first);
    write_clip(dir / "second", second);
    for (const OutputCase& c : output_cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir / c.name;
        ChildProcess run = start_yuvrgb(conversion_args(dir / "first", output, w, h));
        ASSERT_TRUE(read_output(run, 1));  // a progress line: the output is open
        expect_refused(run_yuvrgb(conversion_args(dir / "second", output, w, h)), c.refused, output);
        const ProcessResult r = finish(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, progress_lines(frames));
        EXPECT_EQ(r.err, "");
        expect_whole_output(output, first, w, h, frames);
    }
}

// A run killed in its frame loop holds no lock any more: the next run on
// its output goes ahead.
TEST(OneWriter, TheLockEndsWithTheRunHoweverItEnds) {
    constexpr int w = 8, h = 4, frames = 20000;
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 85);
    write_clip(dir / "clip", clip);
    for (const OutputCase& c : output_cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir / c.name;
        ChildProcess killed = start_yuvrgb(conversion_args(dir / "clip", output, w, h));
        ASSERT_TRUE(read_output(killed, 1));
        kill(killed.pid, SIGKILL);
        EXPECT_EQ(finish(killed).signal, SIGKILL);
        const ProcessResult r = run_yuvrgb(conversion_args(dir / "clip", output, w, h));
        EXPECT_EQ(r.status, 0) << r.err;
        expect_whole_output(output, clip, w, h, frames);
    }
}

// Another program that holds the lock: the run is refused before the file
// is emptied, and takes it once the lock is given up.
TEST(OneWriter, AFileLockedByAnotherProgramIsLeftAsItWas) {
    if (windows_program()) GTEST_SKIP() << "a Windows program takes no flock lock";
    constexpr int w = 8, h = 4, frames = 3;
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 83);
    write_clip(dir / "clip", clip);
    for (const OutputCase& c : output_cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir / c.name;
        write_file(output, precious);
        const int holder = open(output.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
        expect_refused(run_yuvrgb(conversion_args(dir / "clip", output, w, h)), c.refused, output);
        EXPECT_EQ(read_file(output), precious);
        close(holder);
        const ProcessResult r = run_yuvrgb(conversion_args(dir / "clip", output, w, h));
        EXPECT_EQ(r.status, 0) << r.err;
        expect_whole_output(output, clip, w, h, frames);
    }
}

// A file system that keeps no locks (flock fails with ENOLCK or EOPNOTSUPP):
// the run goes on unlocked and says so on standard error.
TEST(OneWriter, WithoutLocksTheRunGoesOnAndSaysSo) {
    SKIP_WITHOUT_PRELOADING();
    constexpr int w = 8, h = 4, frames = 3;
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 84);
    write_clip(dir / "clip", clip);
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        for (const OutputCase& c : output_cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
            const std::string output = dir / c.name;
            write_file(output, precious);
            const ProcessResult r = run_yuvrgb_failing(conversion_args(dir / "clip", output, w, h),
                                                       {{"YUVRGB_FAIL_LOCK_WITH", std::to_string(error)}});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, progress_lines(frames));
            EXPECT_EQ(r.err, "yuvrgb: " + output + ": " + std::strerror(error) +
                                 "; writing it without a lock against other runs\n");
            expect_whole_output(output, clip, w, h, frames);
        }
    }
}

}  // namespace
