#pragma once

#include <cstddef>
#include <cstdint>

// Reverses the order of `rows` rows of `row_bytes` bytes in place; the bytes
// inside each row keep their order. An odd middle row stays where it is.
// The reference for the flip: a run converts rows straight into their
// mirrored places instead, and the tests prove that against this.
void flip_rows(uint8_t* buffer, size_t row_bytes, size_t rows);
