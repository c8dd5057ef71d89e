// SPDX-License-Identifier: BSD-2-Clause
#include "common/failure.h"

#include <cstring>

std::string system_reason(const std::string& name, int error) {
    // strerror(0) would describe success, so 0 gets its own words.
    return name + ": " + (error != 0 ? std::strerror(error) : "the system gave no reason");
}
