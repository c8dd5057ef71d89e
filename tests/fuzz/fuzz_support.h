#pragma once

// Pieces shared by the fuzz targets: the in-process ending of a failed run,
// a capture of standard output, and fatal invariant checks.
#include <cstdio>
#include <string>

// Thrown by the fuzz build's fail() and exit_failure() (fuzz_fail.cpp) where
// the program ends the process, so that one input's run unwinds and the next
// one starts clean. Only the fuzz targets ever see it.
struct RunFailed {};

// Collects everything printed on standard output between its start and take().
struct CapturedStdout {
    CapturedStdout();
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string take();

    std::FILE* saved = nullptr;
    std::FILE* stream = nullptr;
    char* data = nullptr;
    size_t size = 0;
};

// A broken invariant is a finding: say which one and abort, so that libFuzzer
// keeps the input as a crash.
void check(bool holds, const char* what, const std::string& detail = "");
