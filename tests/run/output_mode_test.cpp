#include <gtest/gtest.h>

#include "run/output.h"

namespace {

TEST(OutputMode, AviWhenNameContainsDotAviInEitherCase) {
    const std::pair<const char*, OutputMode> cases[] = {
        {"clip.avi", OutputMode::avi},     {"clip.AVI", OutputMode::avi},
        {"clip.avi.rgb", OutputMode::avi}, {"dir.avi/clip", OutputMode::avi},
        {"clip.Avi", OutputMode::raw},     {"clip.aVI", OutputMode::raw},
        {"clip.rgb", OutputMode::raw},     {"clipavi", OutputMode::raw},
        {"", OutputMode::raw},
    };
    for (const auto& [name, mode] : cases) EXPECT_EQ(output_mode_of(name), mode) << name;
}

}  // namespace
