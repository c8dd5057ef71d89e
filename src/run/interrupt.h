#pragma once

// Interrupts stop a run after the frame being written, so that the output
// can be finished for the frames it holds. From catch_interrupts on, SIGINT,
// SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the console)
// only note that they came; a second one while the run finishes ends the
// process at once. Signals that were ignored when the program started (as
// in a background job) stay ignored. SIGXFSZ is ignored too, so that a file
// size limit shows as a failed write.
void catch_interrupts();

bool interrupted();
// The interrupt's name, for the diagnostic: "SIGINT", "Ctrl-C", ...
const char* interrupt_name();

// Ends the process as the interrupt would have ended it: on POSIX with the
// signal's default action, so that a calling shell sees the interrupt and
// stops its loop; on Windows with status 1.
[[noreturn]] void end_as_interrupted();
