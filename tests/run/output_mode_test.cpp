// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "avi/avi_truth.h"
#include "run/output.h"
#include "support/random_bytes.h"
#include "support/test_support.h"

namespace {

// Only the file's own name counts, not the folders it is in.
TEST(OutputMode, AviWhenTheFileNameContainsDotAviInEitherCase) {
    // Only what follows the last separator is looked at: b.avi in a.avi/b.avi, and nothing at all
    // in clip.avi/, which is therefore raw. Within that name .avi may stand anywhere, but a mix of
    // cases such as .Avi does not count. On Windows a backslash and a colon separate too.
    const std::pair<const char*, OutputMode> cases[] = {
        {"clip.avi", OutputMode::avi},
        {"clip.AVI", OutputMode::avi},
        {"clip.avi.rgb", OutputMode::avi},
        {"x.avix", OutputMode::avi},
        {"dir/clip.avi", OutputMode::avi},
        {"a.avi/b.avi", OutputMode::avi},
        {"holiday.avi.files/frames.rgb", OutputMode::raw},
        {"dir.avi/clip", OutputMode::raw},
        {"clip.avi/", OutputMode::raw},
        {"clip.Avi", OutputMode::raw},
        {"clip.aVI", OutputMode::raw},
        {"clip.rgb", OutputMode::raw},
        {"clipavi", OutputMode::raw},
        {"", OutputMode::raw},
#ifdef _WIN32
        {"holiday.avi.files\\frames.rgb", OutputMode::raw},
        {"c.avi:frames.rgb", OutputMode::raw},
#endif
    };
    for (const auto& [name, mode] : cases) EXPECT_EQ(output_mode_of(name), mode) << name;
}


// A frame count not known ahead (a stream from a pipe) opens either output:
// the raw one takes its frames as ever, the AVI one counts them as they come.
TEST(OutputOpen, TakesACountNotKnownAhead) {
    TempDir dir;
    const FrameGeometry g = frame_geometry(4, 2);
    for (const std::string name : {"clip.rgb", "clip.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        const OutputMode mode = output_mode_of(path.c_str());
        // Asked for by mode, because the test hands over rows in the form in which the output
        // stores them.
        const size_t frame_bytes = stored_row_bytes(mode, g.width) * g.height;
        Output output;
        ASSERT_TRUE(output_open(output, mode, OutputTarget{path.c_str()}, g, 25, 1, std::nullopt))
            << output_failure(output).reason;
        std::vector<uint8_t> stored;
        for (int64_t k = 0; k < 3; ++k) {
            // A different seed for each frame, so that a repeated or swapped frame would show.
            const std::vector<uint8_t> frame = random_bytes(frame_bytes, static_cast<uint32_t>(k + 1));
            stored.insert(stored.end(), frame.begin(), frame.end());
            // Each frame goes through begin, rows and end in this order, with all its rows in one
            // write; the first call that fails skips the rest.
            EXPECT_TRUE(output_begin_frame(output, k) && output_write_rows(output, frame.data(), frame.size()) &&
                        output_end_frame(output));
        }
        EXPECT_TRUE(output_close(output));
        if (mode == OutputMode::raw) {
            EXPECT_EQ(read_file(path), stored);
        } else {
            const AviContents avi = expect_truthful_avi(path, stored, frame_bytes, AviEnding::finished);
            // The count was not given at opening, so this 3 can only come from the frames written
            // before the close.
            EXPECT_EQ(avi.strh.length, 3u);
        }
    }
}

}  // namespace
