// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The converter run with tests/support/failing_calls.cpp preloaded, which
// makes a call fail as failing hardware or an odd file system would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

// The converter with the failing calls preloaded and `settings` in its
// environment. A sanitized program wants its runtime loaded first; it is
// told that this library comes before it on purpose.
inline ProcessResult run_yuvrgb_failing(const std::vector<std::string>& args,
                                        std::vector<std::pair<std::string, std::string>> settings) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.push_back({"LD_PRELOAD", YUVRGB_FAILING_CALLS});
    settings.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
    const ScopedEnvironment environment(settings);
    return run_yuvrgb(args);
}

#define SKIP_WITHOUT_PRELOADING()                                                                       \
    do {                                                                                                \
        if (launched()) GTEST_SKIP() << "the failing calls are preloaded into a Linux program only"; \
    } while (0)
