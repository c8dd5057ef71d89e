// SPDX-License-Identifier: BSD-2-Clause
#include "avi_players.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/test_support.h"

namespace {

// Looks through the PATH folders in order without starting the program. An unset PATH is read as
// an empty one, so nothing is found.
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, which a shell takes as the current folder, is passed over.
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

// Only the exact value "true" counts: with CI=1 a missing player still skips the test.
bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Each missing name is followed by a space, so lacking both gives "ffmpeg ffprobe ", and lacking
// none gives the empty string that REQUIRE_PLAYER lets through.
std::string ffmpeg_missing() {
    std::string missing;
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        if (!on_path(program)) missing += std::string(program) + " ";
    }
    return missing;
}

std::string gstreamer_missing() {
    // Returns early because the element checks below run gst-inspect-1.0 themselves.
    if (!on_path("gst-launch-1.0") || !on_path("gst-inspect-1.0")) return "gst-launch-1.0 (gstreamer1.0-tools)";
    std::string missing;
    for (const char* element : {"avidemux", "videoconvert"}) {
        if (run_process({"gst-inspect-1.0", "--exists", element}).status != 0) missing += std::string(element) + " ";
    }
    return missing;
}

// A failed run gives a map with the single key "error", so a caller that looks up any other field
// gets an empty string.
std::map<std::string, std::string> ffprobe_stream(const std::string& avi) {
    const ProcessResult r = run_process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                         "-show_entries", "stream", "-of", "default=noprint_wrappers=1", avi});
    std::map<std::string, std::string> fields;
    if (r.status != 0) {
        fields["error"] = r.err;
        return fields;
    }
    std::stringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        // Splits at the first '=' so that a value may contain more of them: "width=16" becomes
        // fields["width"] = "16". Lines without one are dropped.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::vector<uint8_t> ffmpeg_frames(const std::string& avi, const std::vector<std::string>& output_options) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", avi};
    // ffmpeg applies options to the next file named, so these must stand after the input and
    // before the final "-", which is standard output.
    argv.insert(argv.end(), output_options.begin(), output_options.end());
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    const ProcessResult r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    // ffmpeg can exit with 0 after reporting damaged data; at "-v error" its messages are errors,
    // so any text fails the test.
    EXPECT_EQ(r.err, "");
    return bytes_of(r.out);
}

PlayerOutput gstreamer_frames(const std::string& avi, const std::string& sink_path) {
    // gst-launch sometimes never ends after avidemux refused a file: the
    // child's deadline turns that into a failed status instead of a hung test.
    const ProcessResult r = run_process({"gst-launch-1.0", "-q", "filesrc", "location=" + avi, "!", "avidemux", "!",
                                         "videoconvert", "!", "video/x-raw,format=BGR", "!", "filesink",
                                         "location=" + sink_path});
    PlayerOutput out;
    // A failed status is handed back, not checked here, so that the caller can accept it for an
    // AVI without frames.
    out.status = r.status;
    out.bytes = read_file(sink_path);
    out.messages = r.out + r.err;
    return out;
}

// The stride must be at least 3 * width. For width 6 and stride 20, 18 bytes of each row are kept
// and 2 dropped.
std::vector<uint8_t> without_row_padding(const std::vector<uint8_t>& rows, int width, size_t stride) {
    const size_t row = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> out;
    size_t at = 0;
    for (; at + stride <= rows.size(); at += stride) {
        out.insert(out.end(), rows.begin() + static_cast<ptrdiff_t>(at), rows.begin() + static_cast<ptrdiff_t>(at + row));
    }
    out.insert(out.end(), rows.begin() + static_cast<ptrdiff_t>(at), rows.end());  // a broken last row shows
    return out;
}

// Width and height must be above 0, or the loop over frames would never advance.
std::vector<uint8_t> rows_reversed(const std::vector<uint8_t>& frames, int width, int height) {
    const size_t row = 3 * static_cast<size_t>(width);
    const size_t frame = row * static_cast<size_t>(height);
    // Bytes after the last whole frame are not copied: they stay zero, and the size stays that of
    // the input.
    std::vector<uint8_t> out(frames.size());
    for (size_t f = 0; f + frame <= frames.size(); f += frame) {
        for (size_t r = 0; r < static_cast<size_t>(height); ++r) {
            const auto from = frames.begin() + static_cast<ptrdiff_t>(f + r * row);
            // With width 8 and height 4 a row is 24 bytes, so row 0 of a frame lands at offset 72
            // and row 3 at 0.
            std::copy(from, from + static_cast<ptrdiff_t>(row),
                      out.begin() + static_cast<ptrdiff_t>(f + (height - 1 - r) * row));
        }
    }
    return out;
}
