// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <initializer_list>

// The texts that an interrupt handler writes itself, built without the heap
// or the C library's formatting, which a handler must not call.

// `value` in decimal, at the end of `digits`.
inline const char* decimal_text(int64_t value, char (&digits)[24]) {
    char* at = digits + sizeof digits - 1;
    *at = '\0';
    uint64_t left = value > 0 ? static_cast<uint64_t>(value) : 0;
    do {
        *--at = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    return at;
}

// "yuvrgb: <output>: interrupted again, stopped at once after <frames> whole
// frames\n", handed to `write` piece by piece.
template <typename Write>
void write_repeat_message(Write write, const char* output, int64_t frames) {
    char digits[24];
    const char* count = decimal_text(frames, digits);
    for (const char* part :
         {"yuvrgb: ", output, ": interrupted again, stopped at once after ", count, " whole frames\n"}) {
        write(part);
    }
}

// "yuvrgb: <subject>: stopped by <interrupt> while waiting for it to open\n".
template <typename Write>
void write_wait_message(Write write, const char* subject, const char* interrupt) {
    for (const char* part : {"yuvrgb: ", subject, ": stopped by ", interrupt, " while waiting for it to open\n"}) {
        write(part);
    }
}
