#include "cli/command_line.h"
#include "common/file_io.h"
#include "run/interrupt.h"
#include "run/run.h"

int main(int argc, char** argv) {
    // First of all: a plane or output opened on descriptor 1 would get the messages.
    const bool standard_output_closed = open_closed_standard_descriptors();
    RunOptions options;
    if (parse_command_line(argc, argv, &options) == ParseOutcome::stop) return 1;
    catch_interrupts();
    return run_conversion(options, standard_output_closed);
}
