// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include "run/output.h"

namespace {

// Only the file's own name counts, not the folders it is in.
TEST(OutputMode, AviWhenTheFileNameContainsDotAviInEitherCase) {
    // The name after the last separator is avi when it holds .avi in all lower or all upper case,
    // so x.avix passes and clip.Avi does not. clip.avi/ ends in an empty name, hence raw.
    // Backslash and colon separate only on Windows.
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
    // Streaming the name identifies the failing row, since EXPECT_EQ carries on with the rest.
    for (const auto& [name, mode] : cases) EXPECT_EQ(output_mode_of(name), mode) << name;
}

}  // namespace
