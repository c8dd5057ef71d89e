// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>

// A failure of a run: its fixed message, one of the texts that scripts read
// and that never change, and the reason (which file, what the system said).
// The run hands it back to the program's entry, which prints the message on
// the run's message stream, then "yuvrgb: <reason>" on standard error.
struct Failure {
    std::string message;  // empty while nothing has failed
    std::string reason;
};

inline bool has_failed(const Failure& failure) { return !failure.message.empty(); }

// "<name>: <the system's text for error>"; a reason for a Failure.
std::string system_reason(const std::string& name, int error);
