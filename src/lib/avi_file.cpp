// SPDX-License-Identifier: BSD-2-Clause
// The library's AVI writer: the program's writer, for a frame count not
// known ahead, fed with whole frames of stored rows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "arguments.h"
#include "avi/avi_writer.h"
#include "common/frame_geometry.h"
#include "yuvrgb.h"

struct yuvrgb_avi_writer {
    AviWriterHandle avi;
    int width = 0;
    int height = 0;
    size_t stored_row = 0;  // 3 * width filled out to a multiple of 4
    int band_rows = 0;
    std::unique_ptr<uint8_t[]> band;  // band_rows stored rows, their filling zero
    int64_t frames = 0;
    int failure = YUVRGB_OK;  // the code of the first failure
};

namespace {

// The rows are handed to the file in bands of about this many bytes, as the
// program hands them over.
constexpr size_t band_bytes = size_t{256} << 10;

// Frame k, band by band: the rows copied into their stored width, the
// filling after them staying zero.
bool write_stored_frame(yuvrgb_avi_writer& w, const uint8_t* rows, ptrdiff_t stride) {
    AviWriter& avi = *w.avi;
    if (!avi_begin_frame(avi, w.frames)) return false;
    for (int first = 0; first < w.height; first += w.band_rows) {
        const int count = std::min(w.band_rows, w.height - first);
        for (int r = 0; r < count; ++r) {
            std::memcpy(w.band.get() + r * w.stored_row, rows + (first + r) * stride, 3 * size_t(w.width));
        }
        if (!avi_write_rows(avi, w.band.get(), count * w.stored_row)) return false;
    }
    if (!avi_end_frame(avi)) return false;
    ++w.frames;
    return true;
}

}  // namespace

int yuvrgb_avi_open(yuvrgb_avi_writer** writer, const char* path, int width, int height, uint32_t rate,
                    uint32_t scale) noexcept {
    if (writer == nullptr) return YUVRGB_ERROR_NULL_POINTER;
    *writer = nullptr;
    if (path == nullptr) return YUVRGB_ERROR_NULL_POINTER;
    if (!frame_size_fits(width, height)) return YUVRGB_ERROR_SIZE;
    if (rate == 0 || scale == 0) return YUVRGB_ERROR_RATE;
    const AviSettings settings;
    const int64_t stored_row = avi_stored_row_bytes(width);
    if (!plan_avi_parts(stored_row * height, std::nullopt, settings)) return YUVRGB_ERROR_SIZE;
    try {
        auto w = std::make_unique<yuvrgb_avi_writer>();
        w->width = width;
        w->height = height;
        w->stored_row = static_cast<size_t>(stored_row);
        w->band_rows = static_cast<int>(std::clamp<size_t>(band_bytes / w->stored_row, 1, height));
        w->band.reset(new uint8_t[w->band_rows * w->stored_row]());
        w->avi = avi_open(OutputTarget{path}, frame_geometry(width, height), rate, scale, std::nullopt, settings);
        if (has_failed(avi_failure(*w->avi))) w->failure = YUVRGB_ERROR_OPEN;
        *writer = w.release();
        return (*writer)->failure;
    } catch (...) {  // std::bad_alloc, of the writer or of a text it keeps
        return YUVRGB_ERROR_MEMORY;
    }
}

int yuvrgb_avi_write_frame(yuvrgb_avi_writer* writer, const uint8_t* rows, ptrdiff_t stride) noexcept {
    if (writer == nullptr || rows == nullptr) return YUVRGB_ERROR_NULL_POINTER;
    if (!stride_fits(stride, 3 * int64_t{writer->width}, writer->height)) return YUVRGB_ERROR_STRIDE;
    if (writer->failure != YUVRGB_OK) return writer->failure;
    try {
        if (!write_stored_frame(*writer, rows, stride)) writer->failure = YUVRGB_ERROR_WRITE;
    } catch (...) {
        writer->failure = YUVRGB_ERROR_MEMORY;
    }
    return writer->failure;
}

const char* yuvrgb_avi_failure(const yuvrgb_avi_writer* writer) noexcept {
    if (writer == nullptr || writer->failure == YUVRGB_OK) return "";
    const Failure& failure = avi_failure(*writer->avi);
    return has_failed(failure) ? failure.reason.c_str() : yuvrgb_error_text(writer->failure);
}

int yuvrgb_avi_close(yuvrgb_avi_writer* writer) noexcept {
    if (writer == nullptr) return YUVRGB_ERROR_NULL_POINTER;
    const std::unique_ptr<yuvrgb_avi_writer> owned(writer);
    int result = writer->failure;
    try {
        if (result == YUVRGB_OK && !avi_close(*writer->avi)) result = YUVRGB_ERROR_WRITE;
        if (result != YUVRGB_OK) avi_finish_after_failure(*writer->avi);
    } catch (...) {
        if (result == YUVRGB_OK) result = YUVRGB_ERROR_MEMORY;
    }
    return result;
}
