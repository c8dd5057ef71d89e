#pragma once

// Prints one message on standard output and ends the process with status 1.
[[noreturn]] void fail(const char* format, ...);

// Ends the process with status 1 after a message that has been printed already.
[[noreturn]] void exit_failure();
