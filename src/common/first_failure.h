// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>

#include "common/failure.h"
#include "common/output_file.h"

// The first failure of an output, as both outputs keep it: once one is kept
// it stays, and the output refuses every step after it.

// Keeps `message` and `reason` unless a failure is kept already. False.
bool keep_first_failure(Failure& first, const char* message, std::string reason);

// After a step that wrote to `out`: a failure of the file is kept under the
// step's `message`. True while nothing has failed.
bool step_succeeded(Failure& first, const OutputFile& out, const char* message);
