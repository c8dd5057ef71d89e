#include "common/output_file.h"

#include <cerrno>
#include <cstdio>

void set_output_error(OutputFile& out, int error) {
    if (out.failed) return;
    out.failed = true;
    out.error = error;
}

static void set_failed(OutputFile& out) { set_output_error(out, errno); }

OutputFile open_output_file(const char* name) {
    OutputFile out;
    errno = 0;
    out.file.reset(std::fopen(name, "wb"));
    if (out.file == nullptr) {
        set_failed(out);
        return out;
    }
    std::setvbuf(out.file.get(), nullptr, _IONBF, 0);
    return out;
}

void write_bytes(OutputFile& out, const void* data, size_t count) {
    if (out.failed || count == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, count, out.file.get()) != count) set_failed(out);
}

void seek_output(OutputFile& out, int64_t position) {
    if (out.failed) return;
    errno = 0;
    if (!seek_to(out.file.get(), position)) set_failed(out);
}

int64_t output_position(OutputFile& out) {
    if (out.failed) return -1;
    errno = 0;
    const int64_t position = position_of(out.file.get());
    if (position < 0) set_failed(out);
    return out.failed ? -1 : position;
}

bool close_output_file(OutputFile& out) {
    if (out.file == nullptr) return false;
    errno = 0;
    if (std::fflush(out.file.get()) != 0) set_failed(out);
    errno = 0;
    if (std::fclose(out.file.release()) != 0) set_failed(out);
    return !out.failed;
}
