// SPDX-License-Identifier: BSD-2-Clause
// A plane that cannot be read (EIO from a failing disk or network file
// system) fails the run: the output is finished for the frames converted
// before it, "Error. fread failed." follows their progress lines, and
// standard error names the plane and the system's reason. (A plane that
// only ends early, cut while the run reads it, ends a run that succeeds,
// with a line that says so: see the faults tests.)
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "avi/avi_truth.h"
#include "avi/avi_writer.h"
#include "clip.h"
#include "failing_calls.h"

namespace {

constexpr int w = 8, h = 4, frames = 4;
constexpr int luma = w * h, chroma = luma / 4;

struct ReadErrorCase {
    const char* plane;   // extension of the plane whose read fails
    long long at;        // the first byte that cannot be read
    int whole_frames;    // frames converted before
};

const ReadErrorCase read_error_cases[] = {
    {"y", 0, 0},                       // the very first read
    {"y", 2 * luma + 5, 2},            // inside the third Y plane
    {"u", 3 * chroma, 3},              // at the start of the last U plane
    {"v", chroma + 1, 1},              // inside the second V plane
    {"v", frames * chroma - 1, 3},     // the last byte of all
};

TEST(ReadError, FailsTheRunAfterFinishingTheOutputForItsWholeFrames) {
    SKIP_WITHOUT_PRELOADING();
    TempDir dir;
    const Clip clip = random_clip(w, h, frames, 71);
    write_clip(dir / "clip", clip);
    const std::vector<uint8_t> converted = model_frames(clip, w, h, w / 2, h / 2, frames);
    const size_t frame_bytes = converted.size() / frames;
    for (const ReadErrorCase& c : read_error_cases) {
        const std::string plane = std::filesystem::canonical(dir.path).string() + "/clip." + c.plane;
        for (const std::string& output : {dir / "out.rgb", dir / "out.avi"}) {
            SCOPED_TRACE(plane + " at " + std::to_string(c.at) + " into " + output);
            const ProcessResult r = run_yuvrgb_failing(
                conversion_args(dir / "clip", output, w, h),
                {{"YUVRGB_FAIL_READ_OF", plane}, {"YUVRGB_FAIL_READ_AT", std::to_string(c.at)}});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, progress_lines(c.whole_frames, frames) + "Error. fread failed.\n");
            EXPECT_EQ(r.err, "yuvrgb: " + dir / "clip." + c.plane + ": " + std::strerror(EIO) + "\n");
            const std::vector<uint8_t> whole(converted.begin(), converted.begin() + c.whole_frames * frame_bytes);
            if (output.ends_with(".rgb")) {
                EXPECT_TRUE(read_file(output) == whole) << read_file(output).size() << " bytes";
            } else {
                const AviContents avi = expect_truthful_avi(output, avi_stored_rows(whole, w),
                                                            avi_stored_row_bytes(w) * h, AviEnding::finished);
                EXPECT_EQ(avi.strh.length, uint32_t(c.whole_frames));
            }
        }
    }
}

// The first failure is the run's: a read error, then a close of the output
// that fails too, reports the read error. (The close alone fails the run
// with the output's message, so the case shows the close did fail.)
TEST(ReadError, ComesBeforeAFailingCloseOfTheOutput) {
    SKIP_WITHOUT_PRELOADING();
    TempDir dir;
    write_clip(dir / "clip", random_clip(w, h, frames, 73));
    const std::string folder = std::filesystem::canonical(dir.path).string();
    const struct {
        const char* output;
        bool read_fails;
        const char* message;
        std::string subject;
    } cases[] = {
        {"out.rgb", true, "Error. fread failed.\n", dir / "clip.u"},
        {"out.avi", true, "Error. fread failed.\n", dir / "clip.u"},
        {"out.rgb", false, "Error. fwrite failed.\n", dir / "out.rgb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.read_fails ? " after a read error" : " alone"));
        std::vector<std::pair<std::string, std::string>> failing = {{"YUVRGB_FAIL_CLOSE_OF", folder + "/" + c.output}};
        if (c.read_fails) {
            failing.push_back({"YUVRGB_FAIL_READ_OF", folder + "/clip.u"});
            failing.push_back({"YUVRGB_FAIL_READ_AT", std::to_string(2 * chroma)});
        }
        const ProcessResult r = run_yuvrgb_failing(conversion_args(dir / "clip", dir / c.output, w, h), failing);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, progress_lines(c.read_fails ? 2 : frames, frames) + c.message);
        EXPECT_EQ(r.err, "yuvrgb: " + c.subject + ": " + std::strerror(EIO) + "\n");
    }
}

}  // namespace
