// SPDX-License-Identifier: BSD-2-Clause
#include "common/first_failure.h"

#include <utility>

bool keep_first_failure(Failure& first, const char* message, std::string reason) {
    // An empty message would not count as a failure, and the next one would replace it.
    if (!has_failed(first)) first = Failure{message, std::move(reason)};
    return false;
}

bool step_succeeded(Failure& first, const OutputFile& out, const char* message) {
    if (out.failed) keep_first_failure(first, message, output_failure_reason(out));
    // Also false for a failure kept before this step.
    return !has_failed(first);
}
