// SPDX-License-Identifier: BSD-2-Clause
#include "support/random_bytes.h"

#include <random>

// Each byte is the top eight bits of one mt19937 draw, so a seed repeats its bytes on every
// platform.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator() >> 24);
    return bytes;
}
