// SPDX-License-Identifier: BSD-2-Clause
// Plane files beyond 4 GiB, which 32-bit lengths or offsets would cut short.
#include <gtest/gtest.h>

#include <filesystem>

#include "clip.h"

namespace {

// Sparse files: lengths without the disk space.
void write_sparse(const std::string& name, uint64_t length) {
    write_file(name, {});
    std::filesystem::resize_file(name, length);
}

// Cut to 32 bits, 4 GiB + 4 bytes of Y would be one 2x2 frame for the one byte
// of U and of V; whole, it is inconsistent with them.
TEST(LargePlanes, LengthsBeyondFourGiBAreNotCut) {
    TempDir dir;
    write_sparse(dir / "clip.y", (uint64_t{1} << 32) + 4);
    write_file(dir / "clip.u", {128});
    write_file(dir / "clip.v", {128});
    const ProcessResult r = run_yuvrgb({"-i", dir / "clip", "-o", dir / "out.rgb", "-w", "2", "-h", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Input file lengths are inconsistent.\n");
    EXPECT_FALSE(file_exists(dir / "out.rgb"));
}

}  // namespace
