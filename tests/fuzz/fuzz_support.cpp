#include "fuzz_support.h"

#include <cstdlib>

// glibc's stdout is an ordinary variable: pointing it at a memory stream
// catches every printf of the code under test without touching descriptors.
CapturedStdout::CapturedStdout() {
    std::fflush(stdout);
    stream = open_memstream(&data, &size);
    check(stream != nullptr, "open_memstream failed");
    saved = stdout;
    stdout = stream;
}

CapturedStdout::~CapturedStdout() {
    if (stream == nullptr) return;
    stdout = saved;
    std::fclose(stream);
    std::free(data);
}

std::string CapturedStdout::take() {
    std::fflush(stream);
    std::string text(data, size);
    stdout = saved;
    std::fclose(stream);
    std::free(data);
    stream = nullptr;
    data = nullptr;
    return text;
}

void check(bool holds, const char* what, const std::string& detail) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}
