// SPDX-License-Identifier: BSD-2-Clause
#include "run/output.h"

#include <cstring>

// Only the file's own name counts: a folder named "holiday.avi.files" does
// not make its files AVI files.
static const char* file_name_of(const char* path) {
    const char* name = path;
    // A path that ends in a separator leaves an empty name, which then counts as raw.
    for (const char* c = path; *c != '\0'; ++c) {
#ifdef _WIN32
        // A drive prefix ends at its colon, so "C:clip.avi" gives "clip.avi".
        if (*c == '\\' || *c == ':') name = c + 1;
#endif
        if (*c == '/') name = c + 1;
    }
    return name;
}

OutputMode output_mode_of(const char* output_name) {
    const char* name = file_name_of(output_name);
    // The match may sit anywhere in the name and knows two spellings: "clip.avi.tmp" is AVI,
    // "clip.Avi" is raw.
    return std::strstr(name, ".avi") != nullptr || std::strstr(name, ".AVI") != nullptr ? OutputMode::avi
                                                                                        : OutputMode::raw;
}

const char* output_open_failed(OutputMode mode) {
    return mode == OutputMode::avi ? avi_open_failed : raw_open_failed;
}

size_t stored_row_bytes(OutputMode mode, int32_t width) {
    // Widened before the multiplication, since 3 * width overflows 32 bits from a width of
    // 715827883. A width of 5 gives 15 bytes raw, 16 in AVI.
    return static_cast<size_t>(mode == OutputMode::avi ? avi_stored_row_bytes(width) : 3 * int64_t{width});
}

// The step `raw` or `avi` on the output's writer.
template <typename Output, typename Raw, typename Avi>
static decltype(auto) dispatch(Output& output, Raw raw, Avi avi) {
    // Before output_open the variant holds an empty raw handle, and this would dereference null.
    // Both callables must return the same type, because decltype(auto) deduces it from both
    // returns; it also passes references through uncopied.
    if (const auto* handle = std::get_if<RawOutputHandle>(&output.handle)) return raw(**handle);
    return avi(*std::get<AviWriterHandle>(output.handle));
}

bool output_open(Output& output, OutputMode mode, const OutputTarget& target, const FrameGeometry& geometry,
                 uint32_t video_rate, uint32_t video_scale, std::optional<int64_t> frame_count) {
    if (mode == OutputMode::raw) {
        output.handle = raw_open(target, geometry.rgb_bytes);
    } else {
        output.handle = avi_open(target, geometry, video_rate, video_scale, frame_count, AviSettings{});
    }
    // The handle is set even when the open failed, so success is read from the writer's failure.
    return !has_failed(output_failure(output));
}

bool output_begin_frame(Output& output, int64_t frame_number) {
    // Raw frames have no header: this step only reports an earlier failure and ignores the frame
    // number.
    return dispatch(
        output, [](RawOutput& raw) { return !has_failed(raw_failure(raw)); },
        [&](AviWriter& avi) { return avi_begin_frame(avi, frame_number); });
}

bool output_write_rows(Output& output, const uint8_t* stored_rows, size_t bytes) {
    return dispatch(
        output, [&](RawOutput& raw) { return raw_write_rows(raw, stored_rows, bytes); },
        [&](AviWriter& avi) { return avi_write_rows(avi, stored_rows, bytes); });
}

bool output_end_frame(Output& output) { return dispatch(output, raw_end_frame, avi_end_frame); }

bool output_close(Output& output) { return dispatch(output, raw_close, avi_close); }

bool output_update_headers(Output& output) {
    return dispatch(
        output, [](RawOutput& raw) { return !has_failed(raw_failure(raw)); }, avi_update_headers);
}

const Failure& output_failure(const Output& output) {
    // The lambdas spell out their reference return type; without it they would return copies, and
    // the caller would get a dangling reference.
    return dispatch(
        output, [](const RawOutput& raw) -> const Failure& { return raw_failure(raw); },
        [](const AviWriter& avi) -> const Failure& { return avi_failure(avi); });
}

bool output_reader_gone(const Output& output) {
    return dispatch(output, raw_reader_gone, [](const AviWriter&) { return false; });
}

void output_finish_after_failure(Output& output) {
    dispatch(output, raw_finish_after_failure, avi_finish_after_failure);
}
