// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Fixture data for the tests that need nothing of the platform: the kernel
// and reference tests, which the 32-bit Windows build runs too.

#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic pseudo-random bytes for fixtures.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed);
