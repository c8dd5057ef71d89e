// SPDX-License-Identifier: BSD-2-Clause
#include "run/plane_files.h"

#include <cerrno>

#include "common/failure.h"

std::string plane_file_name(const char* prefix, const char* extension) {
    return std::string(prefix) + "." + extension;
}

File open_plane_file(const char* prefix, const char* extension, Failure& failure) {
    const std::string name = plane_file_name(prefix, extension);
    // Opening a FIFO would wait for a writer that may never come: look first.
    errno = 0;
    File file(opens_without_waiting(name.c_str()) ? std::fopen(name.c_str(), "rb") : nullptr);
    if (file == nullptr && errno != 0) {
        failure = Failure{"Unable to open file " + name + ".\n", system_reason(name, errno)};
        return nullptr;
    }
    if (file == nullptr || !is_regular_file(file.get())) {
        failure = Failure{"Unable to open file " + name + ".\n", name + ": not a regular file"};
        return nullptr;
    }
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

int64_t file_length(std::FILE* file) {
    const int64_t here = position_of(file);
    if (here < 0 || !seek_to_end(file)) return -1;
    const int64_t length = position_of(file);
    if (!seek_to(file, here)) return -1;
    return length;
}

PlaneLayout layout_of_lengths(const PlaneLengths& l, const FrameGeometry& g) {
    if (l.y < 0 || l.u < 0 || l.u != l.v || l.y % g.luma_bytes != 0) return {};
    const int64_t frames = l.y / g.luma_bytes;
    // No overflow in the products: a chroma plane of either layout is never
    // larger than the luma plane. A U file four times shorter than the Y file
    // is taken too where a frame's chroma is rounded down: its last few bytes
    // are never read.
    if (l.u == frames * g.chroma_bytes || (l.u <= INT64_MAX / 4 && l.y == 4 * l.u)) {
        return PlaneLayout{frames, ChromaLayout::whole_blocks};
    }
    if (l.u == frames * chroma_size(g, ChromaLayout::rounded_up).bytes) {
        return PlaneLayout{frames, ChromaLayout::rounded_up};
    }
    return {};
}

PlaneRead read_plane(std::FILE* file, uint8_t* buffer, size_t bytes, int* error) {
    errno = 0;
    if (std::fread(buffer, 1, bytes, file) == bytes) return PlaneRead::whole;
    if (!std::ferror(file)) return PlaneRead::ended;
    *error = errno;
    return PlaneRead::failed;
}

PlaneLengths plane_lengths(std::FILE* y, std::FILE* u, std::FILE* v) {
    return PlaneLengths{file_length(y), file_length(u), file_length(v)};
}

std::string inconsistent_lengths_reason(const char* prefix, const PlaneLengths& l, const FrameGeometry& g) {
    const auto length = [](int64_t bytes) { return bytes < 0 ? std::string("(unknown)") : std::to_string(bytes); };
    std::string reason = plane_file_name(prefix, "y") + ", " + plane_file_name(prefix, "u") + ", " +
                         plane_file_name(prefix, "v") + ": " + length(l.y) + ", " + length(l.u) + " and " +
                         length(l.v) + " bytes, but each " + std::to_string(g.width) + "x" + std::to_string(g.height) +
                         " frame needs " + std::to_string(g.luma_bytes) + " bytes of Y and " +
                         std::to_string(g.chroma_bytes) + " each of U and V";
    const int32_t rounded_up = chroma_size(g, ChromaLayout::rounded_up).bytes;
    if (rounded_up != g.chroma_bytes) reason += ", or " + std::to_string(rounded_up) + " each with odd edges rounded up";
    return reason;
}
