#include "run/raw_output.h"

namespace {

const char write_failed[] = "Error. fwrite failed.\n";

bool done(RawOutput& raw, const char* failure) {
    if (raw.out.failed && raw.failure == nullptr) raw.failure = failure;
    return raw.failure == nullptr;
}

}  // namespace

bool raw_open(RawOutput& raw, const char* output_name) {
    raw.out = open_output_file(output_name);
    return done(raw, "Error. Output file could not be opened.\n");
}

bool raw_write_rows(RawOutput& raw, const uint8_t* rows, size_t bytes) {
    write_bytes(raw.out, rows, bytes);
    return done(raw, write_failed);
}

bool raw_end_frame(RawOutput& raw) { return raw.failure == nullptr; }

bool raw_close(RawOutput& raw) {
    if (raw.failure != nullptr) return false;
    close_output_file(raw.out);
    return done(raw, write_failed);
}
