// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "convert/convert.h"
#include "support/test_support.h"

namespace {

// Every refusal that is not about an unknown switch or a stray word prints this text first, then
// the usage. Tests that compare the whole output therefore append expected_usage("yuvrgb") to it.
constexpr const char* usage_error = "Required parameter missing or illegal.\n";

// Owns writable copies of the arguments, as the parser lowercases them in place
// and the options point into them.
struct ParseResult {
    // One buffer per argument, the program name included. Returning a ParseResult moves or elides
    // these vectors, so the buffers stay where they are and the pointers in options remain valid.
    // A copy of a ParseResult would still point into the buffers of the original.
    std::vector<std::vector<char>> storage;
    ParseOutcome outcome;
    RunOptions options;
    std::string out;
    // The arguments as the parser left them, with the program name at index 0, so the first real
    // argument is at 1.
    std::vector<std::string> arguments_after;
};

// Runs the parser as main would: args holds only what follows the program name, and the name is
// put in front here because the usage text repeats it.
ParseResult parse(std::vector<std::string> args) {
    args.insert(args.begin(), "yuvrgb");
    ParseResult r;
    // The extra byte copies the terminating NUL, so each buffer is a complete C string even when
    // the argument is empty.
    for (const std::string& a : args) r.storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    std::vector<char*> argv;
    for (auto& s : r.storage) argv.push_back(s.data());
    // Ends the array with a null pointer as main's argv does. It is not counted in argc, which is
    // args.size() with the program name already in it.
    argv.push_back(nullptr);
    // GoogleTest allows one capture of stdout at a time, so each capture has to be closed before
    // another one starts. Nothing may return between the two calls.
    testing::internal::CaptureStdout();
    r.outcome = parse_command_line(static_cast<int>(args.size()), argv.data(), &r.options);
    r.out = testing::internal::GetCapturedStdout();
    // Taken after the call, so that the copies show what the parser changed in place.
    for (auto& s : r.storage) r.arguments_after.emplace_back(s.data());
    return r;
}

// The smallest command line that proceeds for plane files: the four values without a default and
// no optional switch, so whatever else options holds after it is a default.
const std::vector<std::string> base = {"-i", "in", "-o", "out.rgb", "-w", "352", "-h", "288"};

// Puts the extra arguments behind the complete set. They can therefore override an earlier value,
// and a value switch given last has no value after it.
std::vector<std::string> with(std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The default rate is 2997 over 100, which is 29.97. Flipping starts switched on, while the other
// two flags start switched off.
TEST(ParseCommandLine, AcceptsCompleteSwitchesWithDefaults) {
    const ParseResult r = parse(base);
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_EQ(r.out, "");
    EXPECT_STREQ(r.options.input_prefix, "in");
    EXPECT_STREQ(r.options.output_name, "out.rgb");
    EXPECT_EQ(r.options.width, 352);
    EXPECT_EQ(r.options.height, 288);
    EXPECT_EQ(r.options.video_rate, 2997u);
    EXPECT_EQ(r.options.video_scale, 100u);
    EXPECT_FALSE(r.options.studio_range);
    EXPECT_FALSE(r.options.bgr_order);
    EXPECT_TRUE(r.options.flip);
}

TEST(ParseCommandLine, CapitalSwitchesWorkAndValuesKeepTheirCase) {
    const ParseResult r = parse({"-I", "In", "-O", "Out.AVI", "-W", "352", "-H", "288", "-NoFlip", "-BGR",
                                 "-RGB16-235", "-VideoRate", "25", "-VIDEOSCALE", "1"});
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_STREQ(r.options.input_prefix, "In");
    EXPECT_STREQ(r.options.output_name, "Out.AVI");
    EXPECT_FALSE(r.options.flip);
    EXPECT_TRUE(r.options.bgr_order);
    EXPECT_TRUE(r.options.studio_range);
    EXPECT_EQ(r.options.video_rate, 25u);
    EXPECT_EQ(r.options.video_scale, 1u);
    // The switch arguments themselves are lowercased where they stand.
    EXPECT_EQ(r.arguments_after[1], "-i");
    // Index 0 is the program name and the four switch and value pairs fill 1 to 8, so the first
    // flag is at 9.
    EXPECT_EQ(r.arguments_after[9], "-noflip");
    EXPECT_EQ(r.arguments_after[2], "In");
}

// The pair under test stands last on purpose. If the final "-o" were read as a switch, it would
// have no value and unset the output name, and the outcome would be stop.
TEST(ParseCommandLine, ValueSwitchTakesNextArgumentWhateverItIs) {
    const ParseResult r = parse({"-o", "x", "-w", "2", "-h", "2", "-i", "-o"});
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_STREQ(r.options.input_prefix, "-o");
}

// The base arguments already set 352 and "in", so the appended values must replace them. Repeating
// -noflip still gives false, which shows that it sets the flag and does not toggle it.
TEST(ParseCommandLine, LaterSwitchWinsAndFlagsRepeat) {
    const ParseResult r = parse(with({"-w", "176", "-noflip", "-noflip", "-i", "other"}));
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_EQ(r.options.width, 176);
    EXPECT_FALSE(r.options.flip);
    EXPECT_STREQ(r.options.input_prefix, "other");
}

// What counts is whether a value was given, not whether it has any characters. The cases
// MissingInput and MissingOutput below show the opposite outcome when the switch is absent.
TEST(ParseCommandLine, EmptyTextsCountAsPresent) {
    const ParseResult r = parse({"-i", "", "-o", "", "-w", "2", "-h", "2"});
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_STREQ(r.options.input_prefix, "");
    EXPECT_STREQ(r.options.output_name, "");
}

// A negative rate or scale wraps modulo 2^32: -5 becomes 4294967296 - 5 = 4294967291. Only zero is
// refused for these two, whereas a negative width stops the parser.
TEST(ParseCommandLine, RateValuesKeepTheirBitsAsUnsigned) {
    const ParseResult r = parse(with({"-videorate", "-5", "-videoscale", "-1"}));
    ASSERT_EQ(r.outcome, ParseOutcome::proceed);
    EXPECT_EQ(r.options.video_rate, 4294967291u);
    EXPECT_EQ(r.options.video_scale, 4294967295u);
}

// The name becomes part of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores. The message is the output up to the usage text, which the test
// adds.
struct StopCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case
// instead of the bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ParseStops : public testing::TestWithParam<StopCase> {};

TEST_P(ParseStops, PrintsMessageThenUsage) {
    const ParseResult r = parse(GetParam().args);
    EXPECT_EQ(r.outcome, ParseOutcome::stop);
    EXPECT_EQ(r.out, GetParam().message + expected_usage("yuvrgb"));
}

// Cases built with with() are complete apart from the added arguments, so only those can cause the
// stop. Unknown switches are quoted in lowercase because the message shows the argument after it
// was lowercased. A value switch in last place also drops a value set earlier, or the default in
// the case of the scale. For the size limit, 65536 * 65536 is 2^32 and would wrap to 0 in 32 bits,
// and 3 * 32768 * 21846 = 2147549184 is just above 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStops,
    testing::Values(
        StopCase{"NoArguments", {}, usage_error},
        StopCase{"UnknownCapitalSwitch", with({"-FOO"}), "Error. Unknown switch: -foo.\n\n"},
        StopCase{"ShortRateSwitch", with({"-vrate", "25"}), "Error. Unknown switch: -vrate.\n\n"},
        StopCase{"LoneDash", with({"-"}), "Error. Unknown switch: -.\n\n"},
        StopCase{"NoDoubleDash", with({"--bgr"}), "Error. Unknown switch: --bgr.\n\n"},
        StopCase{"ValueGluedToSwitch", {"-w352"}, "Error. Unknown switch: -w352.\n\n"},
        StopCase{"Abbreviation", with({"-wid", "3"}), "Error. Unknown switch: -wid.\n\n"},
        StopCase{"HighBytesStayAsTheyAre", with({"-\xC3\x84X"}), "Error. Unknown switch: -\xC3\x84x.\n\n"},
        StopCase{"FileNameFirst", {"clip", "-i", "in"}, "Error. Switch expected.\n\n"},
        StopCase{"EmptyArgument", with({""}), "Error. Switch expected.\n\n"},
        StopCase{"UnknownStopsBeforeMissing", {"-bad", "-i"}, "Error. Unknown switch: -bad.\n\n"},
        StopCase{"WidthZero", {"-i", "a", "-o", "b", "-w", "0", "-h", "2"}, usage_error},
        StopCase{"WidthNegative", {"-i", "a", "-o", "b", "-w", "-352", "-h", "2"}, usage_error},
        StopCase{"WidthWithoutDigits", {"-i", "a", "-o", "b", "-w", "abc", "-h", "2"}, usage_error},
        StopCase{"HeightZero", {"-i", "a", "-o", "b", "-w", "2", "-h", "0"}, usage_error},
        StopCase{"ScaleZero", with({"-videoscale", "0"}), usage_error},
        StopCase{"RateZero", with({"-videorate", "0"}), usage_error},
        StopCase{"MissingInput", {"-o", "b", "-w", "2", "-h", "2"}, usage_error},
        StopCase{"MissingOutput", {"-i", "a", "-w", "2", "-h", "2"}, usage_error},
        StopCase{"InputAsLastArgumentUnsetsIt", with({"-i"}), usage_error},
        StopCase{"OutputAsLastArgumentUnsetsIt", with({"-o"}), usage_error},
        StopCase{"WidthAsLastArgument", {"-i", "a", "-o", "b", "-h", "2", "-w"}, usage_error},
        StopCase{"ScaleAsLastArgument", with({"-videoscale"}), usage_error},
        // Frames whose RGB size does not fit in 32 bits are refused like a bad value.
        StopCase{"ProductWrapsIn32Bits", {"-i", "a", "-o", "b", "-w", "65536", "-h", "65536"}, usage_error},
        StopCase{"RgbBytesTooLarge", {"-i", "a", "-o", "b", "-w", "32768", "-h", "21846"}, usage_error},
        // Three times the product of these sides overflows even 64 bits.
        StopCase{"ThreeTimesProductWrapsIn64Bits",
                 {"-i", "a", "-o", "b", "-w", "2147483647", "-h", "2147483647"}, usage_error},
        StopCase{"FuzzedHugeSides", {"-i", "a", "-o", "b", "-w", "9999999999999352", "-h", "2352222222222222"},
                 usage_error}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The complete output for an unknown switch, usage included, unlike StopCase::message. The caller
// passes the text already in lowercase.
std::string unknown_switch(const std::string& lowercased) {
    return "Error. Unknown switch: " + lowercased + ".\n\n" + expected_usage("yuvrgb");
}

// Unlike StopCase, each case carries its outcome, and out is the entire expected output: empty for
// a request, since the parser prints nothing then.
struct RequestCase {
    const char* name;
    std::vector<std::string> args;
    ParseOutcome outcome;
    std::string out;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class VersionAndHelp : public testing::TestWithParam<RequestCase> {};

// --version and --help are requests only alone and spelled exactly, which the
// parser leaves to the program's entry to answer; in any other command line
// they are unknown switches, read as every switch is.
TEST_P(VersionAndHelp, AreRequestsOnlyAsTheOneArgument) {
    const ParseResult r = parse(GetParam().args);
    EXPECT_EQ(r.outcome, GetParam().outcome);
    EXPECT_EQ(r.out, GetParam().out);
}

// "--VERSION" is refused although the message shows "--version", so the request is matched against
// the text as typed, before lowercasing. An empty second argument also counts as another argument
// and turns the request into an unknown switch. With two such words, the message names the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionAndHelp,
    testing::Values(
        RequestCase{"Version", {"--version"}, ParseOutcome::version, ""},
        RequestCase{"Help", {"--help"}, ParseOutcome::help, ""},
        RequestCase{"HelpAfterSwitches", with({"--help"}), ParseOutcome::stop, unknown_switch("--help")},
        RequestCase{"VersionBeforeSwitches", {"--version", "-i", "in"}, ParseOutcome::stop,
                    unknown_switch("--version")},
        RequestCase{"VersionTwice", {"--version", "--version"}, ParseOutcome::stop, unknown_switch("--version")},
        RequestCase{"HelpThenVersion", {"--help", "--version"}, ParseOutcome::stop, unknown_switch("--help")},
        RequestCase{"VersionThenEmpty", {"--version", ""}, ParseOutcome::stop, unknown_switch("--version")},
        RequestCase{"OneDashVersion", {"-version"}, ParseOutcome::stop, unknown_switch("-version")},
        RequestCase{"OneDashHelp", {"-help"}, ParseOutcome::stop, unknown_switch("-help")},
        RequestCase{"CapitalVersion", {"--VERSION"}, ParseOutcome::stop, unknown_switch("--version")},
        RequestCase{"CapitalHelp", {"--Help"}, ParseOutcome::stop, unknown_switch("--help")},
        RequestCase{"Abbreviated", {"--vers"}, ParseOutcome::stop, unknown_switch("--vers")},
        RequestCase{"WithValue", {"--help=all"}, ParseOutcome::stop, unknown_switch("--help=all")},
        RequestCase{"TrailingBlank", {"--version "}, ParseOutcome::stop, unknown_switch("--version ")},
        RequestCase{"WithoutDashes", {"version"}, ParseOutcome::stop, "Error. Switch expected.\n\n" +
                                                                           expected_usage("yuvrgb")},
        // -h is the height, whose value is missing here: no help.
        RequestCase{"HeightIsNoHelp", {"-h"}, ParseOutcome::stop, usage_error + expected_usage("yuvrgb")}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

struct VersionAnswer {
    RunOutcome outcome;
    std::string out;
};

VersionAnswer version_answer() {
    testing::internal::CaptureStdout();
    // The answer has to be printed while the capture is open, so the outcome is stored first and
    // the text is filled in once the call has returned.
    VersionAnswer a{answer_version(), ""};
    a.out = testing::internal::GetCapturedStdout();
    return a;
}

TEST(AnswerVersion, NamesTheVersionAndEachPathThisCpuHas) {
    for (const ConvertPath& p : convert_paths()) {
        // Only paths this CPU can run are asked for, so the number of passes depends on the
        // machine.
        if (!p.cpu_has()) continue;
        const ScopedEnvironment chosen("YUVRGB_PATH", p.name);
        const VersionAnswer a = version_answer();
        EXPECT_EQ(a.outcome.end, RunEnd::converted) << p.name;
        EXPECT_EQ(a.out, std::string("yuvrgb ") + YUVRGB_EXPECTED_VERSION + " (" + p.name + ")\n");
    }
    // With no path named, the answer must agree with the choice of best_convert_path().
    const ScopedEnvironment unset("YUVRGB_PATH", "");
    EXPECT_EQ(version_answer().out,
              std::string("yuvrgb ") + YUVRGB_EXPECTED_VERSION + " (" + best_convert_path().name + ")\n");
    // regex_match has to match the whole text, so 1.2.3 passes while 1.2 or 1.2.3-rc1 does not.
    EXPECT_TRUE(std::regex_match(YUVRGB_EXPECTED_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
}

// A path it cannot take: nothing printed, and the failure a run would end with.
TEST(AnswerVersion, AnUnknownPathIsTheRunsFailure) {
    const ScopedEnvironment chosen("YUVRGB_PATH", "avx3");
    const VersionAnswer a = version_answer();
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.outcome.end, RunEnd::failed);
    // An assertion that ends the test here, because the next lines dereference the failure.
    ASSERT_TRUE(a.outcome.failure);
    EXPECT_EQ(a.outcome.failure->message, "Error. Unknown conversion path: avx3.\n");
    // Only the start is compared, since the paths listed after it differ from one CPU to another.
    EXPECT_TRUE(a.outcome.failure->reason.starts_with("YUVRGB_PATH: this CPU offers reference")) << a.outcome.failure->reason;
    EXPECT_EQ(a.outcome.messages, stdout);
}

// The accepted side of the size limit. One more row adds 3 * 32768 = 98304 bytes, more than the
// 32767 left, which is the case RgbBytesTooLarge above.
TEST(ParseCommandLine, LargestFrameThatFitsIsAccepted) {
    // 3 * 32768 * 21845 = 2147450880 <= 2^31 - 1.
    const ParseResult r = parse({"-i", "a", "-o", "b", "-w", "32768", "-h", "21845"});
    EXPECT_EQ(r.outcome, ParseOutcome::proceed);
}

struct NumberCase {
    const char* text;
    int32_t value;
};

// Reading skips leading white space, takes at most one sign and stops at the first character that
// is not a decimal digit, so "+-3" and "0x10" both give 0. Larger numbers keep their low 32 bits:
// 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives INT32_MIN.
TEST(ReadNumber, ReadsLikeAtoiWithWrapAround) {
    const NumberCase cases[] = {
        {"352", 352},          {" 352x", 352},       {"\t\n\v\f\r 7", 7},  {"+12", 12},
        {"-352", -352},        {"abc", 0},           {"", 0},              {"-", 0},
        {"+-3", 0},            {"3 4", 3},           {"0x10", 0},          {"007", 7},
        {"2147483647", 2147483647},                  {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},                  {"4294967296", 0},
        {"4294967297", 1},     {"99999999999999999999", static_cast<int32_t>(1661992959u)},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(read_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(LowercaseInPlace, ChangesOnlyAsciiCapitals) {
    // An array and not a pointer to a literal, as the function writes into it. The characters @,
    // [, ` and { are the direct neighbours of the two letter ranges and catch a bound that is off
    // by one. The literal is split before "09" because a hex escape takes every hex digit that
    // follows it.
    char text[] = "-AbZ@[`{\xC4\xD6\xFF" "09";
    lowercase_in_place(text);
    EXPECT_STREQ(text, "-abz@[`{\xC4\xD6\xFF" "09");
}

TEST(PrintUsage, NamesTheProgramAsCalled) {
    testing::internal::CaptureStdout();
    print_usage("C:\\tools\\yuvrgb.exe");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected_usage("C:\\tools\\yuvrgb.exe"));
}

// A name used as the format string itself would make printf look for arguments that were never
// passed, which is undefined behaviour.
TEST(PrintUsage, ProgramNameIsNotAFormat) {
    testing::internal::CaptureStdout();
    print_usage("%s%d");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected_usage("%s%d"));
}

}  // namespace

namespace {

// A YUV4MPEG2 input gives the sides that -w and -h leave out; any value the
// command line refuses for plane files it still refuses.
TEST(ParseCommandLine, AY4mInputMayLeaveTheSidesOut) {
    TempDir dir;
    const std::string y4m = dir / "clip.y4m", yuv = dir / "clip.yuv";
    // A header line without any frame is enough here, since the parser needs only the sides.
    write_file(y4m, std::vector<uint8_t>{'Y', 'U', 'V', '4', 'M', 'P', 'E', 'G', '2', ' ', 'W', '2', ' ', 'H', '2', '\n'});
    // Six bytes are one 2x2 frame with 4 luma and 2 chroma samples. The file exists, so its cases
    // stop for want of a side and not for want of a file.
    write_file(yuv, std::vector<uint8_t>(6));
    const struct {
        std::vector<std::string> args;
        bool proceeds;
    } cases[] = {
        {{"-i", y4m, "-o", "out.rgb"}, true},
        {{"-i", "-", "-o", "out.rgb"}, true},  // read only when the run begins
        {{"-i", y4m, "-o", "out.rgb", "-w", "2"}, true},
        {{"-i", y4m, "-o", "out.rgb", "-h", "2", "-videorate", "25"}, true},
        {{"-i", y4m, "-o", "out.rgb", "-w", "0"}, false},
        {{"-i", y4m, "-o", "out.rgb", "-h", "abc"}, false},
        {{"-i", y4m, "-o", "out.rgb", "-w", "-352"}, false},
        {{"-i", y4m, "-o", "out.rgb", "-h"}, false},  // a value switch as the last argument
        {{"-i", y4m, "-o", "out.rgb", "-w", "65536", "-h", "32768"}, false},
        {{"-i", y4m, "-o", "out.rgb", "-videoscale", "0"}, false},
        {{"-i", y4m}, false},
        {{"-i", yuv, "-o", "out.rgb"}, false},
        {{"-i", yuv, "-o", "out.rgb", "-w", "2"}, false},
        {{"-i", dir / "clip", "-o", "out.rgb"}, false},  // nothing by either name
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Adds the command line to every failure reported in this pass, as the loop goes on after
        // a failed expectation.
        SCOPED_TRACE(line);
        const ParseResult r = parse(c.args);
        EXPECT_EQ(r.outcome, c.proceeds ? ParseOutcome::proceed : ParseOutcome::stop);
        // Each refused case gives the general message, never one about an unknown switch.
        EXPECT_EQ(r.out, c.proceeds ? "" : usage_error + expected_usage("yuvrgb"));
    }
}

// The flag tells a rate that was asked for from the default one, which the values alone cannot
// show if someone passes the defaults. One of the two switches is enough, in either case of
// letters.
TEST(ParseCommandLine, EitherRateSwitchIsNoted) {
    EXPECT_FALSE(parse(base).options.rate_given);
    EXPECT_TRUE(parse(with({"-videorate", "25"})).options.rate_given);
    EXPECT_TRUE(parse(with({"-VideoScale", "1"})).options.rate_given);
}

}  // namespace
