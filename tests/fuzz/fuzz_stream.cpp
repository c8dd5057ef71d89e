// SPDX-License-Identifier: BSD-2-Clause
// Whole runs from one file of arbitrary bytes, the input that is not three
// plane files: the first byte chooses whether a YUV4MPEG2 signature with a
// small W and H comes first (the rest then completes its header and makes
// its frames) and whether -w and -h are given; without the signature the
// bytes are I420 frames. Each run must end converted or with one of the
// messages such an input can have, print nothing on standard error itself,
// leave no file open and its input unchanged, and hold whole frames only.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/run.h"
#include "run/y4m.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string scratch;  // one folder for the whole fuzzing session

// The messages a run from one file may end with.
bool expected_message(const std::string& message) {
    for (const char* known : {"Required parameter missing or illegal.\n", "Error. Malformed Y4M header.\n",
                              "Error. Malformed Y4M frame header.\n", "Memory allocation failed.\n"}) {
        if (message == known) return true;
    }
    return message.starts_with("Error. Unsupported Y4M colour space: ") ||
           message.starts_with("Error. The Y4M header says ");
}

// The number of "Frame k / n" lines, or -1 where they do not count 1, 2, ...
int progress_lines(const std::string& out) {
    int k = 0;
    for (size_t at = 0; at < out.size(); ++k) {
        const std::string head = "Frame " + std::to_string(k + 1) + " / ";
        const size_t end = out.find('\n', at);
        if (out.compare(at, head.size(), head) != 0 || end == std::string::npos) return -1;
        at = end + 1;
    }
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = make_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool y4m = (data[0] & 1) != 0, sides = (data[0] & 2) != 0;
    const int w = 1 + data[1] % 16, h = 1 + data[2] % 16;
    std::string bytes = y4m ? "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " : "";
    bytes.append(reinterpret_cast<const char*>(data + 3), size - 3);
    // Frames the header makes larger stay out: the run would only allocate more.
    if (bytes.starts_with(y4m_signature)) {
        const Y4mParse parse = parse_y4m_header(std::string_view(bytes).substr(0, bytes.find('\n')));
        if (int64_t{parse.header.width} * parse.header.height > 4096) return 0;
    }
    const std::string input = scratch + "/clip.y4m", output = scratch + "/out.rgb";
    fs::remove(output);
    const std::vector<uint8_t> contents(bytes.begin(), bytes.end());
    write_file(input, contents);
    RunOptions options{input.c_str(), output.c_str()};
    if (sides) {
        options.width = w;
        options.height = h;
    }

    const int descriptors = open_descriptors();
    CapturedStdout capture;
    CapturedStderr capture_errors;
    const RunOutcome run = run_conversion(options);
    const std::string out = capture.take();
    check(run.end == RunEnd::converted || run.end == RunEnd::failed, "a run nothing interrupted says it was");
    check(capture_errors.take().empty(), "the run printed on standard error instead of handing back its notices");
    check(open_descriptors() == descriptors, "the run left a file open", out);
    check(read_file(input) == contents, "the input changed");
    if (run.end == RunEnd::failed) {
        check(expected_message(run.failure->message), "unexpected message", run.failure->message);
        check(!run.failure->reason.empty(), "a failure without its reason", run.failure->message);
    }
    const int frames = progress_lines(out);
    check(frames >= 0, "progress lines that do not count the frames", out);
    const bool exists = fs::exists(output);
    check(frames == 0 || exists, "frames reported, no output");
    if (exists && frames > 0) {
        check(fs::file_size(output) % static_cast<uintmax_t>(frames) == 0, "an output of part frames");
    }
    return 0;
}
