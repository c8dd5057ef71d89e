// SPDX-License-Identifier: BSD-2-Clause
#include "cli/command_line.h"
#include "run/interrupt.h"
#include "run/run.h"

int main(int argc, char** argv) {
    RunOptions options;
    switch (parse_command_line(argc, argv, &options)) {
    case ParseOutcome::stop: return 1;
    case ParseOutcome::answered: return 0;
    case ParseOutcome::proceed: break;
    }
    catch_interrupts();
    return run_conversion(options);
}
