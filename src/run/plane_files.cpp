#include "run/plane_files.h"

#include "common/fail.h"

std::string plane_file_name(const char* prefix, const char* extension) {
    return std::string(prefix) + "." + extension;
}

File open_plane_file(const char* prefix, const char* extension) {
    const std::string name = plane_file_name(prefix, extension);
    // Opening a FIFO would wait for a writer that may never come: look first.
    File file(opens_without_waiting(name.c_str()) ? std::fopen(name.c_str(), "rb") : nullptr);
    if (file == nullptr || !is_regular_file(file.get())) fail("Unable to open file %s.\n", name.c_str());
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

int64_t frame_count_of_lengths(int64_t ly, int64_t lu, int64_t lv, int64_t luma_bytes) {
    if (ly < 0 || lu < 0 || lu != lv || lu > INT64_MAX / 4 || ly != 4 * lu || ly % luma_bytes != 0) return -1;
    return ly / luma_bytes;
}

int64_t count_frames(std::FILE* y, std::FILE* u, std::FILE* v, int64_t luma_bytes) {
    return frame_count_of_lengths(file_length(y), file_length(u), file_length(v), luma_bytes);
}
