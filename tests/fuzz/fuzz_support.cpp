// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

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
    // take() leaves stream null, so nothing is restored or freed twice.
    if (stream == nullptr) return;
    *target = saved;
    std::fclose(stream);
    std::free(data);
}

std::string CapturedStream::take() {
    // A memory stream brings data and size up to date only on a flush or close, so this must
    // precede the copy.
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

std::string make_scratch_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/yuvrgb-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    // Static because the exit handler reads it after this function returns; built before atexit
    // registers the handler, it is destroyed only after that has run.
    static std::string folder;
    folder = pattern;
    std::atexit([] { fs::remove_all(folder); });
    return folder;
}

int open_descriptors() {
    int count = 0;
    // The iterator's own descriptor is counted too: with only 0, 1 and 2 open the result is 4, so
    // compare two calls.
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
    return count;
}
