// Names outside ASCII, for inputs, output and messages alike.
#include <gtest/gtest.h>

#include "clip.h"

namespace {

TEST(FileNames, NamesInAnyScriptWork) {
    TempDir dir;
    const std::string prefix = dir / "clip-é-雪";
    const std::string output = dir / "фильм.rgb";
    write_clip(prefix, random_clip(2, 2, 1, 5));
    const ProcessResult r = run_yuvrgb({"-i", prefix, "-o", output, "-w", "2", "-h", "2"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Frame 1 / 1\n");
    EXPECT_EQ(read_file(output).size(), 12u);

    const ProcessResult missing = run_yuvrgb({"-i", dir / "雪", "-o", output, "-w", "2", "-h", "2"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Unable to open file " + (dir / "雪") + ".y.\n");
}

}  // namespace
