// SPDX-License-Identifier: BSD-2-Clause
// Names outside ASCII, for inputs, output and messages alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "avi/avi_reader.h"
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

// The output mode comes from the file's own name, not from its folders: an
// AVI file where that name holds ".avi" or ".AVI", raw frames otherwise.
// Each case has a folder of its own: on Windows clip.avi and clip.Avi are
// one file.
TEST(FileNames, TheOutputModeComesFromTheFilesOwnName) {
    TempDir dir;
    const Clip clip = random_clip(4, 2, 2, 9);
    write_clip(dir / "clip", clip);
    const std::vector<uint8_t> raw = model_frames(clip, 4, 2, 2, 1, 2);
    const std::pair<const char*, bool> cases[] = {
        {"holiday.avi.files/frames.rgb", false}, {"dir.avi/clip", false}, {"clip.Avi", false},
        {"clip.avi", true}, {"clip.AVI", true}, {"clip.avi.rgb", true}, {"x.avix", true},
        {"holiday.avi.files/x.avi", true},
    };
    int number = 0;
    for (const auto& [name, avi] : cases) {
        SCOPED_TRACE(name);
        const std::string folder = dir / ("case" + std::to_string(++number));
        const std::string output = folder + "/" + name;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string parent = output.substr(0, output.rfind('/'));
        if (parent != folder) {
            ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
        }
        const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", output, "-w", "4", "-h", "2"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, progress_lines(2));
        if (avi) {
            const AviContents contents = read_avi(output);
            EXPECT_TRUE(contents.problems.empty()) << testing::PrintToString(contents.problems);
            EXPECT_EQ(contents.strh.length, 2u);
        } else {
            EXPECT_EQ(read_file(output), raw);
        }
    }
}

}  // namespace
