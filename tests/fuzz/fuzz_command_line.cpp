// SPDX-License-Identifier: BSD-2-Clause
// parse_command_line on arbitrary argument lists: the input's bytes, split at
// every NUL, are the arguments after the program name (so empty arguments,
// bytes of 128 and above and switches without their value all occur); an
// empty input gives no arguments at all, not even the program name.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "common/frame_geometry.h"
#include "fuzz_support.h"
#include "run/input.h"
#include "support/test_support.h"

namespace {

const char program_name[] = "yuvrgb";

std::vector<std::string> split_arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) arguments.clear();
    return arguments;
}

// Each argument in an allocation of its own and exactly its size, so that the
// sanitizer sees any read past its end.
struct ArgumentList {
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> argv;
};

ArgumentList make_argument_list(const std::vector<std::string>& arguments) {
    ArgumentList list;
    auto add = [&list](const std::string& text) {
        list.storage.emplace_back(new char[text.size() + 1]);
        std::memcpy(list.storage.back().get(), text.c_str(), text.size() + 1);
        list.argv.push_back(list.storage.back().get());
    };
    add(program_name);
    for (const std::string& a : arguments) add(a);
    list.argv.push_back(nullptr);
    return list;
}

// Only A..Z may have changed, each into its small letter.
void check_lowercasing(const std::string& before, const char* after) {
    check(std::strlen(after) == before.size(), "argument length changed", before);
    for (size_t i = 0; i < before.size(); ++i) {
        const char b = before[i], a = after[i];
        const bool capital = b >= 'A' && b <= 'Z';
        check(a == b || (capital && a == b - 'A' + 'a'), "argument changed beyond lowercasing", before);
    }
}

bool points_to_an_argument(const char* text, const ArgumentList& list) {
    for (size_t i = 1; i + 1 < list.argv.size(); ++i) {
        if (text == list.argv[i]) return true;
    }
    return false;
}

void check_proceed(const RunOptions& o, const ArgumentList& list, const std::string& printed) {
    check(printed.empty(), "a complete command line printed something", printed);
    check(o.input_prefix != nullptr && points_to_an_argument(o.input_prefix, list), "input prefix is no argument");
    check(o.output_name != nullptr && points_to_an_argument(o.output_name, list), "output name is no argument");
    // A side left out (0) is for a YUV4MPEG2 input, or standard input, to give.
    const bool left_to_input = (o.width == 0 || o.height == 0) && input_may_give_size(o.input_prefix);
    check(left_to_input ? o.width >= 0 && o.height >= 0
                        : o.width > 0 && o.height > 0 && frame_size_fits(o.width, o.height),
          "accepted an unusable frame size");
    check(o.video_rate != 0 && o.video_scale != 0, "accepted a rate or scale of 0");
}

// One of the three messages, then the usage text.
void check_stop(const ArgumentList& list, const std::string& printed) {
    const std::string usage = expected_usage(program_name);
    check(printed.size() >= usage.size() && printed.ends_with(usage), "stop without the usage text", printed);
    const std::string message = printed.substr(0, printed.size() - usage.size());
    if (message == "Error. Switch expected.\n\n" || message == "Required parameter missing or illegal.\n") return;
    const std::string head = "Error. Unknown switch: ", tail = ".\n\n";
    check(message.starts_with(head) && message.ends_with(tail), "unexpected message", message);
    const std::string named = message.substr(head.size(), message.size() - head.size() - tail.size());
    bool found = false;
    for (size_t i = 1; i + 1 < list.argv.size(); ++i) found = found || named == list.argv[i];
    check(found && named[0] == '-', "unknown switch is not a lowercased argument", named);
}

// --version or --help alone, spelled exactly and untouched; nothing printed.
void check_request(const ArgumentList& list, ParseOutcome outcome, const std::string& printed) {
    check(list.argv.size() == 3, "a request in a command line of more than one argument", printed);
    const char* asked = outcome == ParseOutcome::version ? "--version" : "--help";
    check(std::strcmp(list.argv[1], asked) == 0, "a request for what the argument does not ask", list.argv[1]);
    check(printed.empty(), "a request printed something", printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments = split_arguments(data, size);
    ArgumentList list = make_argument_list(arguments);
    RunOptions options;
    CapturedStdout capture;
    // An empty input stands for a start without even a program name (argc 0).
    const int argc = size == 0 ? 0 : static_cast<int>(list.argv.size() - 1);
    if (argc == 0) list.argv[0] = nullptr;
    const ParseOutcome outcome = parse_command_line(argc, list.argv.data(), &options);
    const std::string printed = capture.take();

    for (size_t i = 0; i < arguments.size(); ++i) check_lowercasing(arguments[i], list.argv[i + 1]);
    if (outcome == ParseOutcome::proceed) {
        check_proceed(options, list, printed);
    } else if (outcome == ParseOutcome::version || outcome == ParseOutcome::help) {
        check_request(list, outcome, printed);
    } else {
        check_stop(list, printed);
    }
    return 0;
}
