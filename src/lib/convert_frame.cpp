// SPDX-License-Identifier: BSD-2-Clause
// The library's conversion of whole frames, over the program's own kernels,
// and the words for its result codes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "arguments.h"
#include "common/frame_geometry.h"
#include "convert/convert.h"
#include "yuvrgb.h"

namespace {

// The bits yuvrgb_convert_frame accepts. check_arguments refuses any other, so a new flag has to
// be added here as well as to the options built from `flags`.
constexpr unsigned known_flags = YUVRGB_STUDIO_RANGE | YUVRGB_BGR;

// Every path this CPU has converts one small frame, so that the tables its
// kernels share are built now, at the first call, and never later.
void build_shared_tables() {
    // A 3 by 3 frame, odd both ways, takes (3 + 1) / 2 = 2 by 2 chroma samples and gives 3 RGB
    // rows of 9 bytes, 27 in all.
    const uint8_t y[9] = {}, u[4] = {}, v[4] = {};
    uint8_t rgb[27];
    const YuvPlanes planes{y, u, v, 3, 3, 2, 2};
    for (const ConvertPath& path : convert_paths()) {
        if (!path.cpu_has()) continue;
        // These two of the four combinations run each option once off and once on.
        for (const ConvertOptions options : {ConvertOptions{false, false}, ConvertOptions{true, true}}) {
            convert_rows(path, planes, 0, 3, options, rgb, 9);
        }
    }
}

// Runs as the initialiser of the static in process_path, so the tables are built before a caller
// gets hold of a path.
const ConvertPath* first_path() {
    build_shared_tables();
    return chosen_convert_path();
}

// The process's path; null while YUVRGB_PATH named one that cannot be taken
// and none was chosen since. Set from the environment once, thread-safely.
std::atomic<const ConvertPath*>& process_path() {
    static std::atomic<const ConvertPath*> path{first_path()};
    return path;
}

int check_arguments(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* u, ptrdiff_t u_stride, const uint8_t* v,
                    ptrdiff_t v_stride, int width, int height, unsigned flags, const uint8_t* rgb,
                    ptrdiff_t rgb_stride) {
    if (y == nullptr || u == nullptr || v == nullptr || rgb == nullptr) return YUVRGB_ERROR_NULL_POINTER;
    // The size comes before the strides because stride_fits counts on at least one row: with 0
    // rows its divisor, rows - 1, would be -1.
    if (!frame_size_fits(width, height)) return YUVRGB_ERROR_SIZE;
    const int chroma_width = (width + 1) / 2, chroma_rows = (height + 1) / 2;
    // A stride may be negative, for rows stored bottom up; the plane's pointer then names the top
    // row, which lies last in memory.
    if (!stride_fits(y_stride, width, height) || !stride_fits(u_stride, chroma_width, chroma_rows) ||
        !stride_fits(v_stride, chroma_width, chroma_rows) || !stride_fits(rgb_stride, 3 * int64_t{width}, height)) {
        return YUVRGB_ERROR_STRIDE;
    }
    if ((flags & ~known_flags) != 0) return YUVRGB_ERROR_FLAGS;
    return YUVRGB_OK;
}

}  // namespace

int yuvrgb_convert_frame(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* u, ptrdiff_t u_stride, const uint8_t* v,
                         ptrdiff_t v_stride, int width, int height, unsigned flags, uint8_t* rgb,
                         ptrdiff_t rgb_stride) noexcept {
    const int fault = check_arguments(y, y_stride, u, u_stride, v, v_stride, width, height, flags, rgb, rgb_stride);
    if (fault != YUVRGB_OK) return fault;
    // Loaded once per frame, so that a yuvrgb_choose_path on another thread cannot change the
    // kernel between two rows of it.
    const ConvertPath* path = process_path().load();
    if (path == nullptr) return YUVRGB_ERROR_PATH;
    const ConvertOptions options{(flags & YUVRGB_STUDIO_RANGE) != 0, (flags & YUVRGB_BGR) != 0};
    const int chroma_width = (width + 1) / 2;
    // Rows 2i and 2i + 1 share chroma row i; an odd last row goes alone.
    for (int r = 0; r < height; r += 2) {
        // With a height of 5, r = 0 and 2 convert pairs, and r = 4 passes null for the second luma
        // and output rows.
        const bool pair = r + 1 < height;
        const uint8_t* y0 = y + r * y_stride;
        uint8_t* out0 = rgb + r * rgb_stride;
        // r / 2 is taken before the multiplication, so r = 4 reads chroma row 2.
        path->kernel(y0, pair ? y0 + y_stride : nullptr, u + r / 2 * u_stride, v + r / 2 * v_stride, width,
                     chroma_width, options, out0, pair ? out0 + rgb_stride : nullptr);
    }
    return YUVRGB_OK;
}

const char* yuvrgb_error_text(int code) noexcept {
    switch (code) {
    case YUVRGB_OK: return "success";
    case YUVRGB_ERROR_NULL_POINTER: return "a pointer argument is null";
    case YUVRGB_ERROR_SIZE: return "a width or height of 0 or less, or 3 x width x height beyond 2^31 - 1";
    case YUVRGB_ERROR_STRIDE: return "a stride whose magnitude is smaller than its row";
    case YUVRGB_ERROR_FLAGS: return "an unknown flag bit";
    case YUVRGB_ERROR_PATH: return "a conversion path that is unknown or that this CPU lacks";
    case YUVRGB_ERROR_RATE: return "a frame rate or scale of 0";
    case YUVRGB_ERROR_MEMORY: return "memory could not be allocated";
    case YUVRGB_ERROR_OPEN: return "the AVI file could not be created";
    case YUVRGB_ERROR_WRITE: return "the AVI file could not be written";
    default: return "unknown result code";
    }
}

const char* yuvrgb_conversion_path() noexcept {
    const ConvertPath* path = process_path().load();
    return path != nullptr ? path->name : nullptr;
}

// A null or empty name takes the best path. A name that gives no path leaves the current one in
// place. process_path() comes first, so the tables are built even when its own choice is replaced
// at once.
int yuvrgb_choose_path(const char* name) noexcept {
    std::atomic<const ConvertPath*>& current = process_path();
    const ConvertPath* path = name == nullptr || *name == '\0' ? &best_convert_path() : available_path(name);
    if (path == nullptr) return YUVRGB_ERROR_PATH;
    // Frames begun after this use the new path; one already under way keeps the pointer it loaded.
    current.store(path);
    return YUVRGB_OK;
}

const char* yuvrgb_version() noexcept { return YUVRGB_VERSION; }
