#include "cli/command_line.h"
#include "run/interrupt.h"
#include "run/run.h"

int main(int argc, char** argv) {
    RunOptions options;
    if (parse_command_line(argc, argv, &options) == ParseOutcome::stop) return 1;
    catch_interrupts();
    return run_conversion(options);
}
