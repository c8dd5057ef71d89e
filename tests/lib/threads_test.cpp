// SPDX-License-Identifier: BSD-2-Clause
// The library's conversion from several threads at once while another one
// keeps choosing paths (refused names among them): every conversion
// succeeds with the reference's bytes, and the process always has a path.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/random_bytes.h"
#include "yuvrgb.h"

namespace {

// Expected bytes for flag values 0 to 3 are made first, on one thread. Then four workers, one per
// value, repeat their conversion 300 times and compare, while the main thread goes round the path
// names until the last worker has counted itself out. The 67x33 size is odd both ways, which gives
// chroma planes of 34x17.
constexpr int width = 67, height = 33, cw = (width + 1) / 2, ch = (height + 1) / 2;

struct Planes {
    std::vector<uint8_t> y = random_bytes(size_t(width) * height, 1);
    std::vector<uint8_t> u = random_bytes(size_t(cw) * ch, 2);
    std::vector<uint8_t> v = random_bytes(size_t(cw) * ch, 3);
};

int convert(const Planes& p, unsigned flags, std::vector<uint8_t>& rgb) {
    // Zeroed before each conversion, so that bytes left from an earlier round cannot pass for this
    // one's output.
    rgb.assign(size_t(3) * width * height, 0);
    return yuvrgb_convert_frame(p.y.data(), width, p.u.data(), cw, p.v.data(), cw, width, height, flags, rgb.data(),
                                3 * width);
}

TEST(LibraryThreads, ConversionsRunSideBySideWhilePathsAreChosen) {
    const Planes planes;
    ASSERT_EQ(yuvrgb_choose_path("reference"), YUVRGB_OK);
    std::vector<uint8_t> expected[4];
    for (unsigned flags = 0; flags < 4; ++flags) ASSERT_EQ(convert(planes, flags, expected[flags]), YUVRGB_OK);

    // The only data that the threads share for writing; planes and expected are just read once the
    // workers start.
    std::atomic<int> converting{4}, faults{0};
    std::vector<std::thread> threads;
    for (unsigned flags = 0; flags < 4; ++flags) {
        threads.emplace_back([&, flags] {
            std::vector<uint8_t> rgb;
            for (int k = 0; k < 300; ++k) {
                if (convert(planes, flags, rgb) != YUVRGB_OK || rgb != expected[flags]) ++faults;
            }
            --converting;
        });
    }
    const char* const names[] = {"reference", "sse2", "nonesuch", "sse41", "avx2", "avx512", "neon", nullptr};
    int choices = 0;
    while (converting > 0) {
        for (const char* name : names) {
            // The result is not looked at: whichever way the choice goes, a path must be in place
            // right after it.
            yuvrgb_choose_path(name);
            if (yuvrgb_conversion_path() == nullptr) ++faults;
            ++choices;
        }
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    // Zero would mean that the workers had finished before the first choice, so that nothing ran
    // side by side.
    EXPECT_GT(choices, 0);
    EXPECT_EQ(yuvrgb_choose_path(nullptr), YUVRGB_OK);
}

}  // namespace
