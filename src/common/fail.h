#pragma once

#include <cstdio>
#include <string>

// Every message of a run goes to one stream: standard output, or standard
// error once the run has found that standard output carries its frames.
void send_messages_to_stderr();
std::FILE* message_stream();

// Prints one message on the message stream and ends the process with status 1.
[[noreturn]] void fail(const char* format, ...);

// A failure met on the way, reported when the run ends: the fixed message
// for the message stream, and the detail for standard error.
struct Failure {
    const char* message = nullptr;  // null while nothing has failed
    std::string reason;
};

// Prints the fixed message on the message stream, then the detail on
// standard error as "yuvrgb: <reason>\n", and ends with status 1.
[[noreturn]] void fail_because(const char* message, const std::string& reason);
[[noreturn]] inline void fail_with(const Failure& failure) { fail_because(failure.message, failure.reason); }

// "<name>: <the system's text for error>"; a reason for fail_because.
std::string system_reason(const std::string& name, int error);

// Ends the process with status 1 after a message that has been printed already.
[[noreturn]] void exit_failure();
