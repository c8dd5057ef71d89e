// SPDX-License-Identifier: BSD-2-Clause
// AVI runs that must fail with one message and status 1.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "clip.h"

namespace {

// The message byte for byte, and on standard error why, naming the output.
void expect_failure(const ProcessResult& r, const std::string& message, const std::string& output) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    EXPECT_TRUE(is_diagnostic(r.err, output)) << r.err;
}

ProcessResult convert(const std::string& prefix, const std::string& output, int width, int height) {
    return run_yuvrgb({"-i", prefix, "-o", output, "-w", std::to_string(width), "-h", std::to_string(height)});
}

// Programs started meanwhile may not write files beyond `bytes`; a write past
// that fails (EFBIG) instead of raising the signal that would end them.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
};

TEST(AviFailure, AnOutputThatCannotBeCreated) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(8, 4, 2, 3));
    expect_failure(convert(dir / "clip", dir / "no/such/folder/out.avi", 8, 4), "Error when opening the output file.\n",
                   dir / "no/such/folder/out.avi");
}

// A frame larger than a RIFF part can hold is refused before the output is
// touched; the plane files are empty, so the buffers are never filled.
TEST(AviFailure, AFrameTooLargeForAnAviPart) {
    TempDir dir;
    write_clip(dir / "clip", Clip{});
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    write_file(dir / "out.avi", precious);
    const ProcessResult r = convert(dir / "clip", dir / "out.avi", 18920, 18920);
    expect_failure(r, "Error. AVI stream creation failed.\n", dir / "out.avi");
    EXPECT_NE(r.err.find("at most 1073741824 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "out.avi"), precious);
}

TEST(AviFailure, AFrameThatCannotBeWritten) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(64, 64, 20, 3));
    ProcessResult r;
    {
        const FileSizeLimit limit(4096);  // the header fits, no frame does
        r = convert(dir / "clip", dir / "out.avi", 64, 64);
    }
    // Where the stream's buffer reaches the file decides how many frames come first.
    const std::string message = "Error. AVIStreamWrite failed.\n";
    ASSERT_TRUE(r.out.ends_with(message)) << r.out;
    const std::string progress = r.out.substr(0, r.out.size() - message.size());
    std::string expected_progress;
    for (int k = 1; expected_progress.size() < progress.size() && k < 20; ++k) {
        expected_progress += "Frame " + std::to_string(k) + " / 20\n";
    }
    expect_failure(r, expected_progress + message, dir / "out.avi");
}

// The frames reach the file; the indexes at the end do not.
TEST(AviFailure, AFileThatCannotBeFinished) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(8, 4, 2, 3));
    ASSERT_EQ(convert(dir / "clip", dir / "whole.avi", 8, 4).status, 0);
    const size_t whole = read_file(dir / "whole.avi").size();
    ProcessResult r;
    {
        const FileSizeLimit limit(whole - 1);
        r = convert(dir / "clip", dir / "out.avi", 8, 4);
    }
    expect_failure(r, progress_lines(2) + "Error. AVI file could not be finished.\n", dir / "out.avi");
}

}  // namespace
