// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// YUV4MPEG2 streams: a header line, then frames, each a frame header line
// ("FRAME", its parameters) and the frame's Y, U and V planes, with chroma
// of ceil(width / 2) x ceil(height / 2) samples at every size.

// The 10 bytes a stream begins with.
constexpr std::string_view y4m_signature = "YUV4MPEG2 ";

// A header or frame header line longer than this, its line feed included, is malformed.
constexpr size_t y4m_line_limit = size_t{64} << 10;

// What a run takes from a header.
struct Y4mHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rate = 0;  // F rate:scale; both 0 where the header has no F
    uint32_t scale = 0;
    bool full_range = false;  // XCOLORRANGE=FULL
};

enum class Y4mVerdict { accepted, malformed, unsupported_colour_space };

struct Y4mParse {
    Y4mVerdict verdict = Y4mVerdict::malformed;
    Y4mHeader header;
    // What is wrong, for the reason line: the parameter of a malformed
    // header, the tag of a refused colour space.
    std::string detail;
};

// Parses a header line without its line feed, beginning with y4m_signature.
// Parameters come in any order and unknown ones are ignored; W and H must be
// there, each greater than 0, and their frame no larger than a plane file's
// frame may be; an F has two parts other than 0; the colour space C (none
// means 420jpeg) must be one of the 8-bit 4:2:0 ones; I, A and X are read
// and ignored, but for XCOLORRANGE=FULL.
Y4mParse parse_y4m_header(std::string_view line);

// True for a frame header line without its line feed: "FRAME", alone or
// followed by a space and parameters, which are ignored.
bool is_y4m_frame_header(std::string_view line);
