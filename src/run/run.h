// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/failure.h"

struct ConvertPath;

// The settings of one run, filled from the argument list by the command
// line. The two texts point into the argument list itself; nullptr means absent.
// A width or height of 0 is left to the input: a YUV4MPEG2 stream's header
// gives it, as it gives the rate and scale where neither was given.
struct RunOptions {
    const char* input_prefix = nullptr;
    const char* output_name = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t video_rate = 2997;
    uint32_t video_scale = 100;
    bool rate_given = false;  // -videorate or -videoscale
    bool studio_range = false;
    bool bgr_order = false;
    bool flip = true;
};

// Why a run cannot start with these options, in words for standard error;
// empty when it can: both names given, sides greater than 0 whose RGB frame
// (3 * width * height bytes) fits in 32 bits, or of 0 where the input may
// give them, and a rate and a scale other than 0. The command line refuses
// the same options.
std::string incomplete_options_reason(const RunOptions& options);

// How a run ended. A run that did not convert every frame holds its failure,
// which the program's entry reports on `messages`: the stream that the run's
// progress lines went to (standard error where standard output carries the
// frames).
struct RunOutcome {
    std::FILE* messages = stdout;
    Failure failure;           // none when every frame went into the output
    bool interrupted = false;  // the failure says after how many frames an interrupt stopped the run
    // Standard output was the output, and its reader went away: the run ends
    // as a filter does, without a word.
    bool reader_gone = false;
    // The progress lines could not be written: the failure has no message
    // for `messages`, only its reason.
    bool messages_lost = false;
};

// Converts every frame of the input planes into the output. When it fails
// or is interrupted, the output is finished for the frames it holds before
// the run returns. Sizes the command line would refuse fail the run with
// the command line's message before anything is opened. Where standard
// output was closed when the program started, an output name that reaches
// it is refused at the open.
RunOutcome run_conversion(const RunOptions& options, bool standard_output_closed_at_start = false);

// The conversion path a run takes: the one that the environment variable
// YUVRGB_PATH names, or where that is unset or empty the best this CPU has;
// null when the name is unknown or this CPU lacks the path.
const ConvertPath* chosen_convert_path();

// Its name ("avx2", say), for --version; null where YUVRGB_PATH names a path
// it cannot take, with `failure` set to the failure such a run ends with.
const char* conversion_path_name(Failure& failure);
