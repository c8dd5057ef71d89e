// SPDX-License-Identifier: BSD-2-Clause
#include "run/y4m.h"

#include "common/frame_geometry.h"

namespace {

// Every 8-bit 4:2:0 tag: they differ in where the chroma samples sit, which
// the conversion does not interpolate, not in the samples a frame holds.
constexpr std::string_view accepted_colour_spaces[] = {"420jpeg", "420mpeg2", "420paldv", "420"};

// Decimal digits only, no sign, at most `limit`; false for anything else.
bool read_decimal(std::string_view text, uint64_t limit, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        // The limit is tested after each digit, so v is at most `limit` before the next
        // multiplication. With the callers' largest limit, 4294967295, the biggest intermediate is
        // 42949672959, which 64 bits hold, however long the digit string is.
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

// Zero is refused because the header parser reads a side of 0 as one that was not given.
bool read_side(std::string_view text, int32_t* side) {
    uint64_t v = 0;
    if (!read_decimal(text, INT32_MAX, &v) || v == 0) return false;
    *side = static_cast<int32_t>(v);
    return true;
}

// Splits at the first colon: "30000:1001" gives rate 30000 and scale 1001. A second colon lands in
// the scale's text and fails there as a non-digit. Both outputs stay untouched unless both halves
// are valid.
bool read_rate(std::string_view text, uint32_t* rate, uint32_t* scale) {
    const size_t colon = text.find(':');
    uint64_t r = 0, s = 0;
    if (colon == std::string_view::npos || !read_decimal(text.substr(0, colon), UINT32_MAX, &r) ||
        !read_decimal(text.substr(colon + 1), UINT32_MAX, &s) || r == 0 || s == 0) {
        return false;
    }
    *rate = static_cast<uint32_t>(r);
    *scale = static_cast<uint32_t>(s);
    return true;
}

bool accepted_colour_space(std::string_view tag) {
    for (const std::string_view accepted : accepted_colour_spaces) {
        if (tag == accepted) return true;
    }
    return false;
}

Y4mParse malformed(std::string detail) { return Y4mParse{Y4mVerdict::malformed, {}, std::move(detail)}; }

}  // namespace

Y4mParse parse_y4m_header(std::string_view line) {
    if (line.substr(0, y4m_signature.size()) != y4m_signature) return malformed("no YUV4MPEG2 signature");
    Y4mParse parse{Y4mVerdict::accepted, {}, {}};
    Y4mHeader& h = parse.header;
    std::string_view colour_space;
    std::string_view rest = line.substr(y4m_signature.size());
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view parameter = rest.substr(0, space);
        // Without a space left, `rest` must be emptied here: npos + 1 wraps to 0, and the same
        // text would be parsed forever.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        // Two spaces in a row give an empty parameter, which has no first letter to look at below.
        if (parameter.empty()) continue;
        const std::string_view value = parameter.substr(1);
        // Letters other than W, H and F count as read, so unknown parameters pass. A repeated
        // parameter overrides the earlier one.
        const bool read = parameter[0] == 'W'   ? read_side(value, &h.width)
                          : parameter[0] == 'H' ? read_side(value, &h.height)
                          : parameter[0] == 'F' ? read_rate(value, &h.rate, &h.scale)
                                                : true;
        if (!read) return malformed("the parameter " + std::string(parameter));
        // An empty `colour_space` later means that no C was given, so a bare C has to be caught
        // here.
        if (parameter[0] == 'C' && value.empty()) return malformed("a C without its colour space");
        if (parameter[0] == 'C') colour_space = value;
        if (parameter == "XCOLORRANGE=FULL") h.full_range = true;
        if (parameter == "XCOLORRANGE=LIMITED") h.full_range = false;
    }
    if (h.width == 0 || h.height == 0) return malformed("no W or no H");
    if (!frame_size_fits(h.width, h.height)) {
        return malformed("a frame of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                         " pixels, whose RGB bytes do not fit in 32 bits");
    }
    // A header without C is accepted. The tag must match in full, so "420p10" is unsupported.
    if (!colour_space.empty() && !accepted_colour_space(colour_space)) {
        return Y4mParse{Y4mVerdict::unsupported_colour_space, h, std::string(colour_space)};
    }
    return parse;
}

bool is_y4m_frame_header(std::string_view line) {
    // "FRAME" and "FRAME Ip" match, "FRAMES" does not. The size test comes first so that line[5]
    // exists when read.
    return line.substr(0, 5) == "FRAME" && (line.size() == 5 || line[5] == ' ');
}
