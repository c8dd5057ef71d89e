// SPDX-License-Identifier: BSD-2-Clause
#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "run/run.h"

// Turns the argument vector into RunOptions through a table of switches, and prints the usage,
// help and version texts. parse_command_line first looks for a lone --version or --help; otherwise
// read_switches walks the arguments and lets each table entry set its own fields, and the values
// are judged only after that walk. A switch given twice therefore keeps its last value. Switch
// names are lowercased in the caller's argv before the lookup, while their values keep their case.
// Texts go out through buffered stdout, so answered flushes it before reporting success.
void lowercase_in_place(char* text) {
    for (char* c = text; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
}

static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space, takes at most one sign and stops at the first character that is no
// digit. Text without digits gives 0, "12abc" gives 12, and "4294967297" wraps to 1.
int32_t read_number(const char* text) {
    while (is_space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Unsigned arithmetic wraps by definition; the bits are those of a 32-bit atoi.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Negating while still unsigned lets "-2147483648" through without signed overflow.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

static const char* const usage_lines[] = {
    "This program generates a sequence of uncompressed\n",
    "RGB24 frames from a sequence of YUV 4:2:0 images.\n",
    "The RGB frames may be packetized to an AVI file.\n\n",
    "\nUSAGE: %s switches\n",
    "Valid switches are:\n",
    "   -i prefix             input file prefix, actual input files are\n",
    "                         prefix.y, prefix.u and prefix.v\n",
    "   -o filename           output file name\n",
    "                         give .avi postfix to get an AVI file\n",
    "   -w width              width of the luminance images\n",
    "   -h height             height of the luminance images\n",
    "   -videorate vrate      see below, default 2997\n",
    "   -videoscale vscale    see below, default 100\n",
    "   -rgb16-235            ITU-R BT.601 conversion, \n",
    "                         output range 16 .. 235, \n",
    "                         default range 0 .. 255\n",
    "   -bgr                  component order per pixel is BGR,\n",
    "                         default component order is RGB\n",
    "   -noflip               if given, input images are not flipped\n",
    "                         upside down to bottom-up DIBs\n",
    "\n",
    "Video frames per second = vrate / vscale, e.g.\n",
    "25 frames per second requires options -vrate 25 -vscale 1.\n",
};

void print_usage(const char* program_name) {
    for (const char* line : usage_lines) {
        // Only a line holding %s is used as a format, and program_name is its one argument, so
        // such a line can hold no other conversion. Other lines are written as they are.
        if (std::strstr(line, "%s") != nullptr) {
            std::printf(line, program_name);
        } else {
            std::fputs(line, stdout);
        }
    }
}

// After the usage text, for --help only: the usage text that the errors
// print stays as it always was.
static const char* const input_lines[] = {
    "\n",
    "Where none of prefix.y, prefix.u, prefix.v exists, -i names one file,\n",
    "or - for standard input (a pipe, say): a YUV4MPEG2 stream, or I420\n",
    "frames (each frame's Y, U and V planes in turn). A YUV4MPEG2 stream\n",
    "gives -w and -h, and the rate and scale unless -videorate or\n",
    "-videoscale is given.\n",
};

void print_help(const char* program_name) {
    print_usage(program_name);
    for (const char* line : input_lines) std::fputs(line, stdout);
}

bool choose_convert_path(RunOptions* options, Failure& failure) {
    options->path = chosen_convert_path();
    if (options->path != nullptr) return true;
    // The text of YUVRGB_PATH is appended to a std::string, so this relies on the variable being
    // set whenever no path was chosen.
    failure = Failure{std::string("Error. Unknown conversion path: ") + std::getenv("YUVRGB_PATH") + ".\n",
                      "YUVRGB_PATH: this CPU offers " + available_path_names()};
    return false;
}

RunOutcome answer_version() {
    RunOptions options;
    Failure failure;
    if (!choose_convert_path(&options, failure)) return failed_outcome(stdout, failure);
    std::printf("yuvrgb %s (%s)\n", YUVRGB_VERSION, options.path->name);
    return answered();
}

RunOutcome answered() {
    // ferror can report an earlier failed write although this flush succeeds; clearing errno keeps
    // an unrelated old value out of the reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return RunOutcome{};
    return failed_outcome(stdout, Failure{"", system_reason("standard output", errno)});
}

// A value switch given as the last argument has no value: a text then becomes
// absent and a number 0, both of which the final check refuses.
static int32_t number_or_zero(const char* value) { return value != nullptr ? read_number(value) : 0; }

// One row of the switch table. apply gets a null value for a switch that takes none, and also
// where the value is missing at the end of the line.
struct Switch {
    const char* name;
    bool takes_value;
    void (*apply)(RunOptions* o, const char* value);
};

// Names must be in lower case here, because the argument is lowercased before it is compared with
// them.
static const Switch switches[] = {
    {"-i", true, [](RunOptions* o, const char* v) { o->input_prefix = v; }},
    {"-o", true, [](RunOptions* o, const char* v) { o->output_name = v; }},
    {"-w", true, [](RunOptions* o, const char* v) { o->width = number_or_zero(v); }},
    {"-h", true, [](RunOptions* o, const char* v) { o->height = number_or_zero(v); }},
    {"-videorate", true,
     [](RunOptions* o, const char* v) {
         // The cast keeps the 32 bits, so "-1" becomes 4294967295.
         o->video_rate = static_cast<uint32_t>(number_or_zero(v));
         // Either of the two switches sets this flag, whatever its value.
         o->rate_given = true;
     }},
    {"-videoscale", true,
     [](RunOptions* o, const char* v) {
         o->video_scale = static_cast<uint32_t>(number_or_zero(v));
         o->rate_given = true;
     }},
    {"-rgb16-235", false, [](RunOptions* o, const char*) { o->studio_range = true; }},
    {"-bgr", false, [](RunOptions* o, const char*) { o->bgr_order = true; }},
    {"-noflip", false, [](RunOptions* o, const char*) { o->flip = false; }},
};

// Matches the whole name, so abbreviations are not found; null means an unknown switch.
static const Switch* find_switch(const char* argument) {
    for (const Switch& s : switches) {
        if (std::strcmp(argument, s.name) == 0) return &s;
    }
    return nullptr;
}

// The sides the command line gave: a side of 0 that came with -w or -h is
// refused, while one left out may come from the input.
struct SidesGiven {
    bool width = false, height = false;
};

// Walks the switches; false after an error, whose message has been printed.
static bool read_switches(int argc, char** argv, RunOptions* o, SidesGiven* given) {
    for (int a = 1; a < argc; ++a) {
        char* argument = argv[a];
        // An empty argument ends here too, since its first character is the terminator.
        if (argument[0] != '-') {
            std::fputs("Error. Switch expected.\n\n", stdout);
            return false;
        }
        lowercase_in_place(argument);
        const Switch* s = find_switch(argument);
        if (s == nullptr) {
            std::printf("Error. Unknown switch: %s.\n\n", argument);
            return false;
        }
        const char* value = nullptr;
        if (s->takes_value) {
            ++a;
            // The next argument is taken whatever it looks like, which lets "-i -" name standard
            // input. In "-w -h 288", "-h" becomes the width, read as 0, and "288" then fails as no
            // switch.
            value = a < argc ? argv[a] : nullptr;
        }
        s->apply(o, value);
        // The or keeps a flag set once its switch has been seen, through all later switches.
        given->width = given->width || std::strcmp(s->name, "-w") == 0;
        given->height = given->height || std::strcmp(s->name, "-h") == 0;
    }
    return true;
}

// --version and --help are requests only as the one argument, spelled
// exactly; anywhere else they are unknown switches like any other.
static ParseOutcome request(int argc, char** argv) {
    // Compared before read_switches lowercases anything, so "--VERSION" is not a request.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ParseOutcome::version;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ParseOutcome::help;
    return ParseOutcome::proceed;
}

ParseOutcome parse_command_line(int argc, char** argv, RunOptions* options) {
    *options = RunOptions{};
    const char* program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "yuvrgb";
    if (const ParseOutcome asked = request(argc, argv); asked != ParseOutcome::proceed) return asked;
    SidesGiven given;
    if (!read_switches(argc, argv, options, &given)) {
        print_usage(program_name);
        return ParseOutcome::stop;
    }
    // "-w 0" and "-w abc" both store 0 and are refused here, whereas a width of 0 without -w is
    // left for the next check to judge.
    const bool zero_given = (given.width && options->width == 0) || (given.height && options->height == 0);
    if (!incomplete_options_reason(*options).empty() || zero_given) {
        std::fputs("Required parameter missing or illegal.\n", stdout);
        print_usage(program_name);
        return ParseOutcome::stop;
    }
    return ParseOutcome::proceed;
}
