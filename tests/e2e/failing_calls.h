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

// Sets environment variables for the children started meanwhile, and puts
// back what was there before.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& settings) {
        for (const auto& [name, value] : settings) {
            const char* before = std::getenv(name.c_str());
            saved_.push_back({name, before != nullptr, before != nullptr ? before : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ChildEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->existed) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

private:
    struct Saved {
        std::string name;
        bool existed;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// The converter with the failing calls preloaded and `settings` in its
// environment. A sanitized program wants its runtime loaded first; it is
// told that this library comes before it on purpose.
inline ProcessResult run_yuvrgb_failing(const std::vector<std::string>& args,
                                        std::vector<std::pair<std::string, std::string>> settings) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.push_back({"LD_PRELOAD", YUVRGB_FAILING_CALLS});
    settings.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
    const ChildEnvironment environment(settings);
    return run_yuvrgb(args);
}

#define SKIP_WITHOUT_PRELOADING()                                                                       \
    do {                                                                                                \
        if (launched()) GTEST_SKIP() << "the failing calls are preloaded into a Linux program only"; \
    } while (0)
