// SPDX-License-Identifier: BSD-2-Clause
#include <cstdio>

#include "cli/command_line.h"
#include "common/file_io.h"
#include "run/interrupt.h"
#include "run/run.h"

// The one place where the program ends: a run that did not convert every
// frame is reported here, its fixed message on the run's message stream
// first, then the reason on standard error; an interrupted run then ends as
// the interrupt asked, and one whose standard output was its output ends as
// a filter does when its reader went away.
static int report(const RunOutcome& run) {
    for (const std::string& notice : run.notices) std::fprintf(stderr, "yuvrgb: %s\n", notice.c_str());
    switch (run.end) {
    case RunEnd::converted: return 0;
    case RunEnd::reader_gone: end_as_reader_gone();
    case RunEnd::failed:
    case RunEnd::interrupted: break;
    }
    std::fputs(run.failure->message.c_str(), run.messages);
    std::fflush(run.messages);
    if (!run.failure->reason.empty()) std::fprintf(stderr, "yuvrgb: %s\n", run.failure->reason.c_str());
    if (run.end == RunEnd::interrupted) end_as_interrupted();
    return 1;
}

int main(int argc, char** argv) {
    // First of all: a plane or output opened on descriptor 1 would get the messages.
    const bool standard_output_closed = open_closed_standard_descriptors();
    RunOptions options;
    switch (parse_command_line(argc, argv, &options)) {
    case ParseOutcome::stop: return 1;
    case ParseOutcome::help: print_help(argv[0]); return report(answered());
    case ParseOutcome::version: return report(answer_version());
    case ParseOutcome::proceed: break;
    }
    if (Failure unknown_path; !choose_convert_path(&options, unknown_path)) {
        return report(failed_outcome(message_stream_of(options, standard_output_closed), unknown_path));
    }
    return report(run_conversion(options, standard_output_closed));
}
