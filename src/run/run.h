// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // The conversion path, which the command line chooses; null: the best this CPU has.
    const ConvertPath* path = nullptr;
};

// Why a run cannot start with these options, in words for standard error;
// empty when it can: both names given, sides greater than 0 whose RGB frame
// (3 * width * height bytes) fits in 32 bits, or of 0 where the input may
// give them, and a rate and a scale other than 0. The command line refuses
// the same options.
std::string incomplete_options_reason(const RunOptions& options);

// How a run ended, as the program's entry reports it:
// - converted: every frame went into the output, or a plane ended early
//   (it was cut during the run), which a notice tells;
// - failed: `failure` holds the fixed message for `messages` (empty where
//   the messages themselves could not be written) and the reason for
//   standard error (empty where standard error is the output file);
// - interrupted: the output is finished for its whole frames, and `failure`
//   says after how many an interrupt stopped the run;
// - reader_gone: standard output was the output, and its reader went away:
//   the run ends as a filter does, without a word.
enum class RunEnd { converted, failed, interrupted, reader_gone };

struct RunOutcome {
    RunEnd end = RunEnd::converted;
    // The stream that the run's messages go to: standard output, or standard
    // error where standard output carries the frames.
    std::FILE* messages = stdout;
    std::optional<Failure> failure;  // for failed and interrupted
    // What the run left unconverted, or took as it is, though it went on: a
    // line each for standard error, "yuvrgb: <notice>", before any failure.
    std::vector<std::string> notices;
};

// The outcome of a run that fails before it starts.
inline RunOutcome failed_outcome(std::FILE* messages, Failure failure) {
    RunOutcome outcome;
    outcome.end = RunEnd::failed;
    outcome.messages = messages;
    outcome.failure = std::move(failure);
    return outcome;
}

// Converts every frame of the input planes into the output. When it fails
// or is interrupted, the output is finished for the frames it holds before
// the run returns. Sizes the command line would refuse fail the run with
// the command line's message before anything is opened. Where standard
// output was closed when the program started, an output name that reaches
// it is refused at the open.
RunOutcome run_conversion(const RunOptions& options, bool standard_output_closed_at_start = false);

// The message stream a run with these options has (see RunOutcome), for a
// failure before the run starts.
std::FILE* message_stream_of(const RunOptions& options, bool standard_output_closed_at_start = false);
