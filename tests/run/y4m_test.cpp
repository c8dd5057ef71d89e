// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <string>

#include "run/y4m.h"

namespace {

// Checks the two kinds of text line in a Y4M stream, without any file. From the header line
// parse_y4m_header gives a verdict, the parameters and a detail; the line before each frame is
// accepted or not by is_y4m_frame_header. Both get their line without its line feed. Each
// HeaderCase pairs a line with what must come of it, and its defaults are the values expected
// where an accepted line leaves a parameter out.
struct HeaderCase {
    const char* line;
    Y4mVerdict verdict;
    int32_t width = 0, height = 0;
    // Both are 0 when the line has no F. That cannot be mistaken for a rate that was read, since
    // F0:1 and F25:0 are malformed.
    uint32_t rate = 0, scale = 0;
    bool full_range = false;
    const char* detail = "";  // the refused tag, or a text the malformed header's detail holds
};

constexpr Y4mVerdict accepted = Y4mVerdict::accepted;
constexpr Y4mVerdict malformed = Y4mVerdict::malformed;
constexpr Y4mVerdict refused = Y4mVerdict::unsupported_colour_space;

TEST(Y4mHeader, ReadsTheParametersInAnyOrderAndIgnoresTheUnknown) {
    // The last size gives 3 * 3 * 238609294 = 2147483646, one below INT32_MAX, so the limit is
    // that of a signed number. The two parts of F go up to the unsigned limit, 4294967295.
    const HeaderCase cases[] = {
        {"YUV4MPEG2 W352 H288 F30000:1001 Ip A1:1 C420jpeg", accepted, 352, 288, 30000, 1001},
        {"YUV4MPEG2 C420mpeg2 XYSCSS=420MPEG2 A128:117 It F25:1 H481 W721", accepted, 721, 481, 25, 1},
        {"YUV4MPEG2 W1 H1", accepted, 1, 1},  // no F, no C
        {"YUV4MPEG2 W2 H2 C420paldv Ib Am", accepted, 2, 2},
        {"YUV4MPEG2 W2 H2 C420 Q7 Zjunk", accepted, 2, 2},
        {"YUV4MPEG2 W4 H2 XCOLORRANGE=FULL", accepted, 4, 2, 0, 0, true},
        {"YUV4MPEG2 W4 H2 XCOLORRANGE=FULL XCOLORRANGE=LIMITED", accepted, 4, 2},
        {"YUV4MPEG2 W4 H2 W6", accepted, 6, 2},  // the later one wins
        {"YUV4MPEG2  W4  H2 ", accepted, 4, 2},   // spaces in a row
        {"YUV4MPEG2 W4 H2 F4294967295:4294967295", accepted, 4, 2, 4294967295u, 4294967295u},
        {"YUV4MPEG2 W3 H238609294", accepted, 3, 238609294},  // 3 * W * H just fits in 32 bits
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Y4mParse parse = parse_y4m_header(c.line);
        ASSERT_EQ(parse.verdict, c.verdict) << parse.detail;
        EXPECT_EQ(parse.header.width, c.width);
        EXPECT_EQ(parse.header.height, c.height);
        EXPECT_EQ(parse.header.rate, c.rate);
        EXPECT_EQ(parse.header.scale, c.scale);
        EXPECT_EQ(parse.header.full_range, c.full_range);
    }
}

TEST(Y4mHeader, RefusesEveryColourSpaceButThe8Bit420Ones) {
    // The tag must match as a whole and in its case: 420p10 and 420jpegx only begin like accepted
    // ones, and 420JPEG differs from 420jpeg in case alone.
    for (const char* tag : {"mono", "422", "444", "444alpha", "411", "420p10", "420p12", "422p10", "444p16", "mono16",
                            "420JPEG", "420jpegx"}) {
        SCOPED_TRACE(tag);
        const Y4mParse parse = parse_y4m_header(std::string("YUV4MPEG2 W4 H2 F25:1 C") + tag);
        EXPECT_EQ(parse.verdict, refused);
        EXPECT_EQ(parse.detail, tag);
    }
}

TEST(Y4mHeader, RefusesMalformedHeaders) {
    // One row higher than the largest accepted size, 3 * 3 * 238609295 = 2147483655 is past
    // INT32_MAX. H2147483648 is already too large by itself, so the detail names that parameter
    // and not the size.
    const HeaderCase cases[] = {
        {"YUV4MPEG2 H288", malformed, 0, 0, 0, 0, false, "no W"},
        {"YUV4MPEG2 W352", malformed, 0, 0, 0, 0, false, "no W or no H"},
        {"YUV4MPEG2 ", malformed, 0, 0, 0, 0, false, "no W"},
        {"YUV4MPEG2 W0 H2", malformed, 0, 0, 0, 0, false, "W0"},
        {"YUV4MPEG2 W-4 H2", malformed, 0, 0, 0, 0, false, "W-4"},
        {"YUV4MPEG2 W+4 H2", malformed, 0, 0, 0, 0, false, "W+4"},
        {"YUV4MPEG2 W4 H2x", malformed, 0, 0, 0, 0, false, "H2x"},
        {"YUV4MPEG2 W H2", malformed, 0, 0, 0, 0, false, "the parameter W"},
        {"YUV4MPEG2 W4 H2147483648", malformed, 0, 0, 0, 0, false, "H2147483648"},
        {"YUV4MPEG2 W65536 H32768", malformed, 0, 0, 0, 0, false, "do not fit in 32 bits"},
        {"YUV4MPEG2 W3 H238609295", malformed, 0, 0, 0, 0, false, "do not fit in 32 bits"},
        {"YUV4MPEG2 W4 H2 F0:1", malformed, 0, 0, 0, 0, false, "F0:1"},
        {"YUV4MPEG2 W4 H2 F25:0", malformed, 0, 0, 0, 0, false, "F25:0"},
        {"YUV4MPEG2 W4 H2 F25", malformed, 0, 0, 0, 0, false, "F25"},
        {"YUV4MPEG2 W4 H2 F25:", malformed, 0, 0, 0, 0, false, "F25:"},
        {"YUV4MPEG2 W4 H2 F4294967296:1", malformed, 0, 0, 0, 0, false, "F4294967296:1"},
        {"YUV4MPEG2 W4 H2 C", malformed, 0, 0, 0, 0, false, "C without"},
        {"YUV4MPEG2 W0 H2 Cmono", malformed, 0, 0, 0, 0, false, "W0"},  // malformed before refused
        {"YUV4MPEG W4 H2", malformed, 0, 0, 0, 0, false, "signature"},
        {"YUV4MPEG2W4 H2", malformed, 0, 0, 0, 0, false, "signature"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Y4mParse parse = parse_y4m_header(c.line);
        EXPECT_EQ(parse.verdict, c.verdict);
        // Only a part of the detail is compared. An empty text would be found in any string, so
        // every case here has to give one.
        EXPECT_NE(parse.detail.find(c.detail), std::string::npos) << parse.detail;
    }
}

TEST(Y4mFrameHeader, IsFrameAloneOrWithParameters) {
    for (const char* line : {"FRAME", "FRAME Ixyz", "FRAME  ", "FRAME XFOO=1 Ip"}) {
        EXPECT_TRUE(is_y4m_frame_header(line)) << line;
    }
    // After FRAME only a space or the end will do. A carriage return is refused like any other
    // character, so lines that end in \r\n do not pass.
    for (const char* line : {"", "FRAM", "FRAMES", "FRAME\r", "frame", " FRAME", "YUV4MPEG2 W4 H2"}) {
        EXPECT_FALSE(is_y4m_frame_header(line)) << line;
    }
}

}  // namespace
