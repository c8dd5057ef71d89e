// SPDX-License-Identifier: BSD-2-Clause
#include "common/output_file.h"

#include <cerrno>

#include "common/failure.h"

void set_output_error(OutputFile& out, int error) {
    if (out.failed) return;
    out.failed = true;
    out.error = error;
}

// Takes errno as it stands, so nothing that could change it may run between the failing call and
// this one.
static void set_failed(OutputFile& out) { set_output_error(out, errno); }

static const char another_writer[] = "another run is writing it, or another program holds it locked";

std::string output_failure_reason(const OutputFile& out) {
    // A refused open is told apart by in_use, as the system's error alone would not name the other
    // writer.
    return out.in_use ? out.name + ": " + another_writer : system_reason(out.name, out.error);
}

OutputFile open_output_file(const OutputTarget& target) {
    OutputFile out;
    out.name = target.name;
    if (target.closed_standard_output) {
        // The stream stays null here, so close_output_file returns false for this output.
        set_output_error(out, EBADF);
        return out;
    }
    if (target.standard_output) {
        out.stream = stdout;
    } else {
        const WriteOpen opened = open_for_writing_alone(target.name);
        out.owned.reset(opened.stream);
        out.stream = out.owned.get();
        if (out.stream == nullptr) {
            out.in_use = opened.in_use;
            set_output_error(out, opened.error);
            return out;
        }
        // Not a failure: the run goes on, but two runs could mix their frames.
        if (opened.lock_error != 0) {
            std::fprintf(stderr, "yuvrgb: %s; writing it without a lock against other runs\n",
                         system_reason(out.name, opened.lock_error).c_str());
        }
    }
    // Nothing has been written to standard output yet, so it too may still
    // give up its buffer.
    std::setvbuf(out.stream, nullptr, _IONBF, 0);
    return out;
}

void write_bytes(OutputFile& out, const void* data, size_t count) {
    if (out.failed || count == 0) return;
    // A short write need not set errno; cleared first, it gives "the system gave no reason" rather
    // than an older call's error.
    errno = 0;
    if (std::fwrite(data, 1, count, out.stream) != count) set_failed(out);
}

void seek_output(OutputFile& out, int64_t position) {
    if (out.failed) return;
    errno = 0;
    if (!seek_to(out.stream, position)) set_failed(out);
}

int64_t output_position(OutputFile& out) {
    if (out.failed) return -1;
    errno = 0;
    const int64_t position = position_of(out.stream);
    if (position < 0) set_failed(out);
    return out.failed ? -1 : position;
}

bool close_output_file(OutputFile& out) {
    if (out.stream == nullptr) return false;
    errno = 0;
    // Flushed even after a failure; an error here then leaves the first one in place.
    if (std::fflush(out.stream) != 0) set_failed(out);
    if (out.owned != nullptr) {
        errno = 0;
        // Released before the close, so that the deleter does not close the stream a second time.
        if (std::fclose(out.owned.release()) != 0) set_failed(out);
    }
    out.stream = nullptr;
    return !out.failed;
}

bool cut_output_back(OutputFile& out, int64_t length) {
    if (out.stream == nullptr || !is_regular_file(out.stream)) return false;
    std::clearerr(out.stream);
    // Cutting does not move the position: after 150 bytes cut back to 100, the next write would
    // start at 150 and leave a gap of zeros, hence the seek.
    if (!truncate_file(out.stream, length) || !seek_to(out.stream, length)) return false;
    out.failed = false;
    out.error = 0;
    return true;
}
