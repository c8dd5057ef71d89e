// SPDX-License-Identifier: BSD-2-Clause
// Whole conversion runs in a scratch folder: small arbitrary frame sizes,
// flags, rates, plane lengths (of either chroma layout) and contents, planes
// that are missing or folders or FIFOs, and outputs that are new, existing,
// in a missing folder, a full device, or one of the planes under another
// name, in the mode their own file name chooses. Each run must end with the
// outcome its inputs call for, a failed one with its one diagnostic line on
// standard error, and no input may change.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "avi/avi_reader.h"
#include "cli/command_line.h"
#include "common/frame_geometry.h"
#include "convert/convert.h"
#include "support/flip_rows.h"
#include "fuzz_support.h"
#include "run/run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

enum class OutputKind {
    raw,
    avi,
    avi_inside_name,  // "out.AVI.bin": AVI, the text need not be at the end
    existing_raw,     // "out.Avi" holds earlier bytes; raw mode
    existing_avi,
    missing_folder_raw,
    missing_folder_avi,
    plane_itself,
    plane_through_folder,  // "sub.avi/../clip.x"
    plane_symlink,         // "link.avi" -> clip.x
    plane_hard_link,       // "hard.rgb", a second name of clip.x
    full_raw,              // /dev/full
    full_avi,              // "full.avi" -> /dev/full
    last = full_avi,
};

enum class PlaneKind { regular, missing, folder, fifo };

struct Scenario {
    RunOptions options;
    OutputKind output = OutputKind::raw;
    int aliased_plane = 0;  // 0, 1, 2: y, u, v
    bool odd_prefix = false;  // a prefix with bytes of 128 and above and a blank
    PlaneKind planes[3] = {};
    bool rounded_up = false;  // chroma planes of ceil(w/2) x ceil(h/2) samples a frame, as ffmpeg stores odd sizes
    bool exact_chroma = false;  // whole blocks: floor(w * h / 4) bytes a frame, not a quarter of the Y file
    int64_t lengths[3] = {};
    Bytes contents[3];
};

const char* const extensions[3] = {"y", "u", "v"};
const Bytes earlier_output = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

std::string scratch;  // one folder for the whole fuzzing session, emptied per input
std::string prefix, output_name;

std::string plane_name(int plane) { return prefix + "." + extensions[plane]; }

Scenario read_scenario(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Scenario s;
    RunOptions& o = s.options;
    o.width = in.ConsumeIntegralInRange<int32_t>(1, 24);
    o.height = in.ConsumeIntegralInRange<int32_t>(1, 24);
    o.studio_range = in.ConsumeBool();
    o.bgr_order = in.ConsumeBool();
    o.flip = in.ConsumeBool();
    // The command line lets no 0 through.
    o.video_rate = std::max(1u, in.ConsumeIntegral<uint32_t>());
    o.video_scale = std::max(1u, in.ConsumeIntegral<uint32_t>());
    s.output = static_cast<OutputKind>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(OutputKind::last)));
    s.aliased_plane = in.ConsumeIntegralInRange<int>(0, 2);
    s.odd_prefix = in.ConsumeBool();
    const int64_t luma = int64_t{o.width} * o.height;
    const int64_t frames = in.ConsumeIntegralInRange<int64_t>(0, 5);
    const int64_t rounded_chroma = int64_t{(o.width + 1) / 2} * ((o.height + 1) / 2);
    for (int p = 0; p < 3; ++p) {
        const uint8_t kind = in.ConsumeIntegral<uint8_t>();
        s.planes[p] = kind == 253   ? PlaneKind::fifo
                      : kind == 254 ? PlaneKind::missing
                      : kind == 255 ? PlaneKind::folder
                                    : PlaneKind::regular;
        // Chroma of one layout or the other (one for even sizes), whole
        // blocks in files of exactly their frames or a quarter of the Y
        // file; mostly consistent lengths, sometimes a few bytes off.
        if (p == 1) {
            s.rounded_up = in.ConsumeBool();
            s.exact_chroma = in.ConsumeBool();
        }
        const int64_t chroma = s.rounded_up     ? frames * rounded_chroma
                               : s.exact_chroma ? frames * (luma / 4)
                                                : frames * luma / 4;
        const int64_t whole = p == 0 ? frames * luma : chroma;
        const int64_t off = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-3, 3) : 0;
        s.lengths[p] = std::max<int64_t>(0, whole + off);
    }
    const std::string rest = in.ConsumeRemainingBytesAsString();
    for (int p = 0; p < 3; ++p) {
        s.contents[p].resize(static_cast<size_t>(s.lengths[p]));
        for (size_t i = 0; i < s.contents[p].size(); ++i) {
            s.contents[p][i] = rest.empty() ? uint8_t(i * 37 + p) : uint8_t(rest[(i * 3 + p) % rest.size()]);
        }
    }
    return s;
}

// The file's own name holds ".avi" or ".AVI"; its folders do not count, so
// "sub.avi/../clip.x" is a raw output.
bool is_avi_name(OutputKind k) {
    return k == OutputKind::avi || k == OutputKind::avi_inside_name || k == OutputKind::existing_avi ||
           k == OutputKind::missing_folder_avi || k == OutputKind::plane_symlink || k == OutputKind::full_avi;
}

bool is_alias(OutputKind k) {
    return k == OutputKind::plane_itself || k == OutputKind::plane_through_folder ||
           k == OutputKind::plane_symlink || k == OutputKind::plane_hard_link;
}

void empty_scratch() {
    for (const fs::directory_entry& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
}

// Lays out the planes and the output's surroundings; returns the output name.
std::string lay_out(const Scenario& s) {
    empty_scratch();
    for (int p = 0; p < 3; ++p) {
        if (s.planes[p] == PlaneKind::regular) write_file(plane_name(p), s.contents[p]);
        if (s.planes[p] == PlaneKind::folder) fs::create_directory(plane_name(p));
        if (s.planes[p] == PlaneKind::fifo) mkfifo(plane_name(p).c_str(), 0644);
    }
    const std::string aliased = plane_name(s.aliased_plane);
    const std::string ext = extensions[s.aliased_plane];
    switch (s.output) {
        case OutputKind::raw: return scratch + "/out.rgb";
        case OutputKind::avi: return scratch + "/out.avi";
        case OutputKind::avi_inside_name: return scratch + "/out.AVI.bin";
        case OutputKind::existing_raw: write_file(scratch + "/out.Avi", earlier_output); return scratch + "/out.Avi";
        case OutputKind::existing_avi: write_file(scratch + "/old.avi", earlier_output); return scratch + "/old.avi";
        case OutputKind::missing_folder_raw: return scratch + "/none/out.rgb";
        case OutputKind::missing_folder_avi: return scratch + "/none/out.avi";
        case OutputKind::plane_itself: return aliased;
        case OutputKind::plane_through_folder:
            fs::create_directory(scratch + "/sub.avi");
            return scratch + "/sub.avi/.." + prefix.substr(scratch.size()) + "." + ext;
        case OutputKind::plane_symlink: symlink(aliased.c_str(), (scratch + "/link.avi").c_str()); return scratch + "/link.avi";
        case OutputKind::plane_hard_link: link(aliased.c_str(), (scratch + "/hard.rgb").c_str()); return scratch + "/hard.rgb";
        case OutputKind::full_raw: return "/dev/full";
        case OutputKind::full_avi: symlink("/dev/full", (scratch + "/full.avi").c_str()); return scratch + "/full.avi";
    }
    return {};
}

// How many frames the planes hold and how their chroma is stored: whole
// blocks where u == v, y is n whole frames and u is n times floor(w * h / 4)
// or a quarter of y; else rounded up where
// y is n frames and u == v hold n frames of ceil(w/2) x ceil(h/2) samples;
// else none (frames -1).
struct Layout {
    int64_t frames = -1;
    int chroma_width = 0, chroma_rows = 0;
    int64_t chroma_bytes = 0;  // a frame's in each chroma plane
};

Layout layout_of(const Scenario& s, const FrameGeometry& g) {
    const int64_t ly = s.lengths[0], lu = s.lengths[1], lv = s.lengths[2];
    if (lu != lv || ly % g.luma_bytes != 0) return {};
    const int64_t frames = ly / g.luma_bytes;
    if (lu == frames * g.chroma_bytes || ly == 4 * lu) return Layout{frames, g.width / 2, g.height / 2, g.chroma_bytes};
    const int cw = (g.width + 1) / 2, ch = (g.height + 1) / 2;
    if (lu == frames * cw * ch) return Layout{frames, cw, ch, int64_t{cw} * ch};
    return {};
}

// The frames of the run as they must come out: converted, optionally flipped.
std::vector<Bytes> expected_frames(const Scenario& s, const FrameGeometry& g, const Layout& layout) {
    std::vector<Bytes> frames;
    const ConvertOptions convert{s.options.studio_range, s.options.bgr_order};
    for (int64_t k = 0; k < layout.frames; ++k) {
        Bytes rgb(static_cast<size_t>(g.rgb_bytes));
        const int64_t chroma_at = k * layout.chroma_bytes;
        const YuvPlanes planes{s.contents[0].data() + k * g.luma_bytes, s.contents[1].data() + chroma_at,
                               s.contents[2].data() + chroma_at, g.width, g.height, layout.chroma_width,
                               layout.chroma_rows};
        convert_reference_frame(planes, convert, rgb.data());
        if (s.options.flip) flip_rows(rgb.data(), 3 * size_t(g.width), size_t(g.height));
        frames.push_back(rgb);
    }
    return frames;
}

// Frame rows as an AVI bitmap may store them: filled out with zeros to a
// multiple of 4 bytes.
Bytes padded_rows(const Bytes& frame, const FrameGeometry& g) {
    const size_t row = 3 * size_t(g.width), stored = (row + 3) / 4 * 4;
    Bytes out(stored * size_t(g.height), 0);
    for (size_t r = 0; r < size_t(g.height); ++r) std::copy_n(frame.begin() + r * row, row, out.begin() + r * stored);
    return out;
}

// A sound AVI file that declares the run's stream and holds every frame, in
// order, as it came or with its rows filled out.
void check_avi_holds(const std::string& path, const Scenario& s, const FrameGeometry& g,
                     const std::vector<Bytes>& frames) {
    const AviContents avi = read_avi(path);
    std::string problems = outline(avi.top);
    for (const std::string& p : avi.problems) problems += "\n" + p;
    check(avi.problems.empty(), "AVI output has faults", problems);
    check(avi.strh.rate == s.options.video_rate && avi.strh.scale == s.options.video_scale, "AVI rate or scale");
    check(avi.strf.width == g.width && avi.strf.height == g.height && avi.strf.bit_count == 24, "AVI format");
    check(avi.strh.length == frames.size() && avi.dmlh_total_frames == frames.size(), "AVI frame count");
    const std::vector<FrameRef> stored = indexed_frames(avi);
    check(stored.size() == frames.size(), "AVI index does not list every frame");
    for (size_t k = 0; k < frames.size(); ++k) {
        const Bytes held = read_bytes_at(path, stored[k].data_at, stored[k].size);
        check(held == frames[k] || held == padded_rows(frames[k], g), "AVI frame differs from the converted frame");
    }
}

// A run that stops on a full device: some progress lines, then one write
// failure. An AVI file needs a file: the device is refused at the open.
void check_full_device(bool avi, const std::string& printed, int64_t count) {
    if (avi) {
        check(printed == "Error when opening the output file.\n", "AVI on a device: unexpected output", printed);
        return;
    }
    bool matched = false;
    for (int64_t done = 0; done <= count && !matched; ++done) {
        matched = printed == progress_lines(done, count) + "Error. fwrite failed.\n";
    }
    check(matched, "full device: unexpected output", printed);
}

// The outcome a run must have before its output is opened, and what its
// diagnostic names; an empty message when it reaches the output.
struct EarlyFailure {
    std::string message, subject;
};

EarlyFailure early_failure(const Scenario& s, int64_t count) {
    for (int p = 0; p < 3; ++p) {
        if (s.planes[p] != PlaneKind::regular) return {"Unable to open file " + plane_name(p) + ".\n", plane_name(p)};
    }
    if (count < 0) {
        return {"Input file lengths are inconsistent.\n", plane_name(0) + ", " + plane_name(1) + ", " + plane_name(2)};
    }
    if (is_alias(s.output)) return {"Error. Output file is one of the input files.\n", output_name};
    return {};
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = make_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scenario s = read_scenario(data, size);
    prefix = scratch + (s.odd_prefix ? "/cl\xc3\xa9 \xff" : "/clip");
    output_name = lay_out(s);
    s.options.input_prefix = prefix.c_str();
    s.options.output_name = output_name.c_str();
    const FrameGeometry g = frame_geometry(s.options.width, s.options.height);
    const Layout layout = layout_of(s, g);
    const int64_t count = layout.frames;

    const int descriptors = open_descriptors();
    CapturedStdout capture;
    CapturedStderr capture_errors;
    const RunOutcome run = run_conversion(s.options);
    check(run.messages == stdout, "the run's messages left standard output");
    check(run.end == RunEnd::converted || run.end == RunEnd::failed, "a run nothing interrupted says it was");
    check(capture_errors.take().empty(), "the run printed on standard error instead of handing back its failure");
    // What the program prints for it: the progress lines, then the failure's
    // message, and the failure's reason on standard error.
    const bool failed = run.end == RunEnd::failed;
    const std::string printed = capture.take() + (failed ? run.failure->message : "");
    const std::string errors = failed ? "yuvrgb: " + run.failure->reason + "\n" : "";
    check(open_descriptors() == descriptors, "the run left a file open", printed);
    // A failed run says why in one line naming its subject; a finished one says nothing there.
    const auto check_diagnostic = [&](const std::string& subject) {
        check(is_diagnostic(errors, subject), "failure without its diagnostic", "subject " + subject + "\n" + errors);
    };
    if (!failed) check(errors.empty(), "finished run wrote on standard error", errors);

    for (int p = 0; p < 3; ++p) {
        if (s.planes[p] == PlaneKind::regular) check(read_file(plane_name(p)) == s.contents[p], "an input changed");
    }
    const bool avi = is_avi_name(s.output);
    const EarlyFailure early = early_failure(s, count);
    if (!early.message.empty()) {
        check(failed && printed == early.message, "wrong early failure",
              "expected " + early.message + "printed " + printed);
        check_diagnostic(early.subject);
        if (s.output == OutputKind::existing_raw || s.output == OutputKind::existing_avi) {
            check(read_file(output_name) == earlier_output, "an earlier output changed before the run could start");
        } else if (!is_alias(s.output) && s.output != OutputKind::full_raw && s.output != OutputKind::full_avi) {
            check(!fs::exists(fs::symlink_status(output_name)), "output created for a run that could not start");
        }
        return 0;
    }
    if (s.output == OutputKind::missing_folder_raw || s.output == OutputKind::missing_folder_avi) {
        const char* expected = avi ? "Error when opening the output file.\n" : "Error. Output file could not be opened.\n";
        check(failed && printed == expected, "missing folder: unexpected output", printed);
        check_diagnostic(output_name);
        check(!fs::exists(scratch + "/none"), "missing folder appeared");
        return 0;
    }
    if (s.output == OutputKind::full_raw || s.output == OutputKind::full_avi) {
        // Nothing to write succeeds even there; anything else must fail.
        if (!avi && count == 0) {
            check(!failed && printed.empty(), "empty raw run on a full device failed", printed);
        } else {
            check(failed, "full device: claimed success");
            check_full_device(avi, printed, count);
            // The device holds nothing to read back.
            check_diagnostic(output_name);
        }
        return 0;
    }
    check(!failed && printed == progress_lines(count, count), "finished run: unexpected output", printed);
    const std::vector<Bytes> frames = expected_frames(s, g, layout);
    if (avi) {
        check_avi_holds(output_name, s, g, frames);
    } else {
        Bytes all;
        for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
        check(read_file(output_name) == all, "raw output differs from the converted frames");
    }
    return 0;
}
