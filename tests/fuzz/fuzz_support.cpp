// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>

// glibc's stdout and stderr are ordinary variables: pointing one at a memory
// stream catches every printf of the code under test without touching
// descriptors.
CapturedStream::CapturedStream(std::FILE*& target_stream) : target(&target_stream) {
    std::fflush(*target);
    stream = open_memstream(&data, &size);
    check(stream != nullptr, "open_memstream failed");
    saved = *target;
    *target = stream;
}

CapturedStream::~CapturedStream() {
    if (stream == nullptr) return;
    *target = saved;
    std::fclose(stream);
    std::free(data);
}

std::string CapturedStream::take() {
    std::fflush(stream);
    std::string text(data, size);
    *target = saved;
    std::fclose(stream);
    std::free(data);
    stream = nullptr;
    data = nullptr;
    return text;
}

void check(bool holds, const char* what, const std::string& detail) {
    if (holds) return;
    dprintf(STDERR_FILENO, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}
