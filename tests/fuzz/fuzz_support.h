// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Pieces shared by the fuzz targets: captures of standard output and
// standard error, and fatal invariant checks.
#include <cstdio>
#include <string>

// Collects everything printed on one of the standard streams between its
// start and take().
struct CapturedStream {
    explicit CapturedStream(std::FILE*& target);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::string take();

    std::FILE** target = nullptr;
    std::FILE* saved = nullptr;
    std::FILE* stream = nullptr;
    char* data = nullptr;
    size_t size = 0;
};

struct CapturedStdout : CapturedStream {
    CapturedStdout() : CapturedStream(stdout) {}
};
struct CapturedStderr : CapturedStream {
    CapturedStderr() : CapturedStream(stderr) {}
};

// A new folder under TMPDIR (or /tmp) for the whole fuzzing session, removed
// when the process exits.
std::string make_scratch_folder();

// The descriptors the process has open: each run must close what it opened,
// also when it fails part way.
int open_descriptors();

// A broken invariant is a finding: say which one (on descriptor 2, whatever
// the captures hold) and abort, so that libFuzzer keeps the input as a crash.
void check(bool holds, const char* what, const std::string& detail = "");
