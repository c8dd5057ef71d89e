/*
 * Prints a failed run's message on one shared stream and ends the process through exit_failure;
 * that stream is standard output until send_messages_to_stderr switches it.
 */
#include "common/fail.h"

#include <cstdarg>
#include <cstring>

// Read at every message: the fuzz targets point stdout elsewhere.
static bool messages_on_stderr = false;

void send_messages_to_stderr() { messages_on_stderr = true; }

std::FILE* message_stream() { return messages_on_stderr ? stderr : stdout; }

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(message_stream(), format, args);
    va_end(args);
    exit_failure();
}

void fail_because(const char* message, const std::string& reason) {
    std::fputs(message, message_stream());
    // Flushed first, so that the message precedes the detail where both streams share a
    // destination.
    std::fflush(message_stream());
    std::fprintf(stderr, "yuvrgb: %s\n", reason.c_str());
    exit_failure();
}

std::string system_reason(const std::string& name, int error) {
    return name + ": " + (error != 0 ? std::strerror(error) : "the system gave no reason");
}
