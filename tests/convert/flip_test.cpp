// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <vector>

#include "convert/convert.h"
#include "support/flip_rows.h"
#include "support/frame_model.h"
#include "support/guarded_rows.h"
#include "support/random_bytes.h"

namespace {

// Checks flip_rows in three ways: against rows put in order by hand, against itself applied twice,
// and against a conversion that writes its rows bottom up. The helper takes its bytes by value, so
// a caller still holds the unflipped frame to compare with. It derives the row count by division,
// so the size has to be a multiple of row_bytes.
std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t row_bytes) {
    flip_rows(bytes.data(), row_bytes, bytes.size() / row_bytes);
    return bytes;
}

TEST(FlipRows, ReversesRowOrderOnly) {
    // Rows of two 3-byte pixels; bytes inside each row must keep their order.
    const std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6}, b = {7, 8, 9, 10, 11, 12}, c = {13, 14, 15, 16, 17, 18};
    auto join = [](std::initializer_list<std::vector<uint8_t>> rows) {
        std::vector<uint8_t> all;
        for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
        return all;
    };
    EXPECT_EQ(flipped(a, 6), a);
    EXPECT_EQ(flipped(join({a, b}), 6), join({b, a}));
    EXPECT_EQ(flipped(join({a, b, c}), 6), join({c, b, a}));
    EXPECT_EQ(flipped(join({a, b, c, a}), 6), join({a, c, b, a}));
}

TEST(FlipRows, TwiceGivesTheFrameBack) {
    // 105 bytes in rows of 15 make 7 rows, an odd count whose middle row stays in place.
    std::vector<uint8_t> frame(3 * 5 * 7);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(flipped(flipped(frame, 15), 15), frame);
    EXPECT_NE(flipped(frame, 15), frame);
}

// The run flips by converting rows into their mirrored places: the same
// bytes as a converted frame flipped afterwards.
TEST(FlipRows, MirroredConversionIsTheFlippedFrame) {
    const int w = 37, h = 9;
    const auto y = random_bytes(w * h, 4), u = random_bytes(w * h / 4, 5), v = random_bytes(w * h / 4, 6);
    const YuvPlanes planes = whole_block_planes(y.data(), u.data(), v.data(), w, h);
    std::vector<uint8_t> frame(3 * w * h);
    convert_reference_frame(planes, {}, frame.data());
    GuardedRows mirrored = guarded_rows(3 * w, h);
    // Starting at row h - 1 with a negative stride puts source row 0 in row 8 and source row 8 in
    // row 0.
    convert_rows(best_convert_path(), planes, 0, h, {}, guarded_row(mirrored, h - 1), -guarded_stride(mirrored));
    EXPECT_EQ(guard_damage(mirrored), "");
    EXPECT_EQ(flipped(frame, 3 * w), guarded_contents(mirrored));
}

}  // namespace
