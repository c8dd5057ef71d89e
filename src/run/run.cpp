// SPDX-License-Identifier: BSD-2-Clause
#include "run/run.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/file_io.h"
#include "common/frame_geometry.h"
#include "convert/convert.h"
#include "run/input.h"
#include "run/interrupt.h"
#include "run/output.h"
#include "run/plane_files.h"
#include "run/progress.h"

namespace {

// Owners that release on every way out of the run.
struct FreeBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeBuffer>;

struct FrameBuffers {
    Buffer rgb, y, u, v;
};

struct PlaneSet {
    File y, u, v;
};

// What happened in a run, from which its ending is decided.
struct RunEvents {
    std::FILE* messages = stdout;
    const char* output_name = nullptr;
    int64_t frames = 0;  // counted at the start; -1 where a stream's count is not known ahead
    int64_t done = 0;    // whole frames in the output
    bool set_up = false;  // everything before the output's open succeeded
    std::optional<Failure> failure;  // the first
    bool reader_gone = false;  // standard output was the output, and its reader went away
    std::vector<std::string> notices;  // for standard error, though the run went on
};

void note_failure(RunEvents& events, const Failure& failure) {
    if (!events.failure) events.failure = failure;
}

// A request for 0 bytes counts as granted. Zero-filled: the bytes that fill
// out stored AVI rows are never converted.
Buffer allocate(size_t bytes) { return Buffer(static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1))); }

// About this many bytes of converted rows stay in the cache until they are
// written; a whole frame would go out to memory and back.
constexpr size_t band_bytes = size_t{256} << 10;

// Rows of one band of rows `stride` bytes apart. An even number keeps the two
// rows of a chroma row in one band (of an even height).
int band_rows_of(size_t stride) { return static_cast<int>(std::max<size_t>(2, band_bytes / stride) & ~size_t{1}); }

// The frame buffer has room for a whole frame, but a run only ever fills its
// start, one band of stored rows at a time; the pages beyond are never
// touched. It stays that large on purpose: the frame sizes at which a run
// fails with "Memory allocation failed." are part of the program's
// interface, and they are those of a whole-frame buffer. (A band of a small
// frame with filled-out rows can be a few bytes longer than the frame.) The
// planes are measured only later, so the chroma buffers have room for the
// larger layout.
FrameBuffers allocate_buffers(const FrameGeometry& g, size_t stride, Failure& failure) {
    FrameBuffers b;
    const size_t band = std::min(band_rows_of(stride), g.height) * stride;
    const size_t rgb = std::max(static_cast<size_t>(g.rgb_bytes), band);
    const auto chroma = static_cast<size_t>(chroma_size(g, ChromaLayout::rounded_up).bytes);
    errno = 0;
    b.rgb = allocate(rgb);
    b.y = allocate(static_cast<size_t>(g.luma_bytes));
    b.u = allocate(chroma);
    b.v = allocate(chroma);
    if (!b.rgb || !b.y || !b.u || !b.v) {
        const size_t total = rgb + static_cast<size_t>(g.luma_bytes) + 2 * chroma;
        failure = Failure{"Memory allocation failed.\n", system_reason("frame buffers of " + std::to_string(total) +
                                                                          " bytes", errno != 0 ? errno : ENOMEM)};
    }
    return b;
}

// The planes in order y, u, v; the first that cannot be opened is the failure.
PlaneSet open_planes(const char* prefix, Failure& failure) {
    PlaneSet p;
    p.y = open_plane_file(prefix, "y", failure);
    if (p.y) p.u = open_plane_file(prefix, "u", failure);
    if (p.u) p.v = open_plane_file(prefix, "v", failure);
    return p;
}

// Writing over an input would destroy it while it is being read.
void refuse_output_over_input(const char* output_name, const std::vector<std::FILE*>& inputs, Failure& failure) {
    FileIdentity output;
    if (!identity_of_path(output_name, &output)) return;
    for (std::FILE* file : inputs) {
        FileIdentity input;
        if (identity_of_file(file, &input) && same_file(input, output)) {
            failure = Failure{"Error. Output file is one of the input files.\n",
                              std::string(output_name) + ": the same file as " +
                                  (inputs.size() > 1 ? "one of the planes" : "the input")};
            return;
        }
    }
}

// The identity of a standard stream that is a file or a pipe; false for a
// character device (the null device, a terminal), which many streams share
// without mixing anything that matters.
bool identity_of_stream(std::FILE* stream, FileIdentity* identity) {
    return !is_character_device(stream) && identity_of_file(stream, identity);
}

// Standard output that is one of the inputs would have the progress lines
// written over it: refused, on standard error only.
void refuse_messages_into_input(const std::vector<std::FILE*>& inputs, RunEvents& events, Failure& failure) {
    FileIdentity messages;
    if (events.messages != stdout || !identity_of_stream(stdout, &messages)) return;
    for (std::FILE* file : inputs) {
        FileIdentity input;
        if (identity_of_file(file, &input) && same_file(input, messages)) {
            events.messages = stderr;
            failure = Failure{"Error. Standard output is one of the input files.\n",
                              std::string("standard output: the same file as ") +
                                  (inputs.size() > 1 ? "one of the planes" : "the input")};
            return;
        }
    }
}

// Standard error must not receive what goes among the frames. Where it is
// the output file, a reason line or a notice would land in the output: the
// open is refused with its message alone, on standard output. Where the output is
// standard output and standard error the same file or pipe, the messages
// would go among the frames: refused, with the open message and the reason
// on that stream, before any frame.
void refuse_errors_among_frames(const OutputTarget& target, OutputMode mode, RunEvents& events, Failure& failure) {
    FileIdentity errors, output;
    if (!identity_of_stream(stderr, &errors)) return;
    if (target.standard_output) {
        if (identity_of_stream(stdout, &output) && same_file(errors, output)) {
            failure = Failure{output_open_failed(mode), std::string(target.name) +
                                                            ": standard error goes to the same place, and its "
                                                            "messages would go among the frames"};
        }
    } else if (identity_of_path(target.name, &output) && same_file(errors, output)) {
        failure = Failure{output_open_failed(mode), ""};
        events.notices.clear();
    }
}

// One frame's planes, Y, U, then V. A read error sets `failure`, naming the
// file; a plane that ends first (it was cut while the run read it) sets `ended`
// to its name.
PlaneRead read_planes(const char* prefix, const PlaneSet& p, int32_t luma_bytes, int32_t chroma_bytes,
                      const FrameBuffers& b, Failure& failure, std::string& ended) {
    const struct {
        std::FILE* file;
        const char* extension;
        uint8_t* buffer;
        int32_t bytes;
    } planes[] = {{p.y.get(), "y", b.y.get(), luma_bytes},
                  {p.u.get(), "u", b.u.get(), chroma_bytes},
                  {p.v.get(), "v", b.v.get(), chroma_bytes}};
    for (const auto& plane : planes) {
        int error = 0;
        const PlaneRead read = read_plane(plane.file, plane.buffer, static_cast<size_t>(plane.bytes), &error);
        if (read == PlaneRead::failed) {
            failure = Failure{"Error. fread failed.\n", system_reason(plane_file_name(prefix, plane.extension), error)};
        }
        if (read == PlaneRead::ended) ended = plane_file_name(prefix, plane.extension);
        if (read != PlaneRead::whole) return read;
    }
    return PlaneRead::whole;
}

PlaneLayout measure_planes(const char* prefix, const PlaneSet& p, const FrameGeometry& g, Failure& failure) {
    const PlaneLengths lengths = plane_lengths(p.y.get(), p.u.get(), p.v.get());
    const PlaneLayout layout = layout_of_lengths(lengths, g);
    if (layout.frames < 0) {
        failure = Failure{"Input file lengths are inconsistent.\n", inconsistent_lengths_reason(prefix, lengths, g)};
    }
    return layout;
}

// The program's own standard output, when the output name is one of its
// names: compared by identity, as the inputs are. Where standard output was
// closed when the program started, the null device stands in for it, and a
// link that reaches it (/dev/stdout) names a closed descriptor.
OutputTarget output_target(const char* output_name, bool standard_output_closed_at_start) {
    FileIdentity output, standard_output;
    const bool same = identity_of_path(output_name, &output) && identity_of_file(stdout, &standard_output) &&
                      same_file(output, standard_output);
    if (same && standard_output_closed_at_start) return OutputTarget{output_name, false, names_link(output_name)};
    return OutputTarget{output_name, same};
}

// The conversion of one frame's planes into stored rows: bottom-up when
// flipped, `stride` bytes apart (more than 3 * width where rows are filled
// out), on the run's conversion path.
struct ConversionJob {
    const ConvertPath* path = nullptr;
    YuvPlanes planes;
    ConvertOptions options;
    bool flip = true;
    size_t stride = 0;
};

// Converts stored rows first .. first + rows - 1 into `out`. Flipped rows
// are converted straight into their mirrored places.
void convert_stored_rows(const ConversionJob& job, int first, int rows, uint8_t* out) {
    const ptrdiff_t stride = static_cast<ptrdiff_t>(job.stride);
    if (job.flip) {
        convert_rows(*job.path, job.planes, job.planes.height - first - rows, rows, job.options,
                     out + (rows - 1) * job.stride, -stride);
    } else {
        convert_rows(*job.path, job.planes, first, rows, job.options, out, stride);
    }
}

// Frame k, converted band by band into `band` and handed to the output.
bool write_frame(Output& output, const ConversionJob& job, int64_t k, uint8_t* band) {
    const int height = job.planes.height;
    const int band_rows = band_rows_of(job.stride);
    bool written = output_begin_frame(output, k);
    for (int first = 0; written && first < height; first += band_rows) {
        const int rows = std::min(band_rows, height - first);
        convert_stored_rows(job, first, rows, band);
        written = output_write_rows(output, band, rows * job.stride);
    }
    return written && output_end_frame(output);
}

// "K of N frames", or "K frames" where the count is not known ahead.
std::string frames_done(int64_t done, int64_t frames) {
    return std::to_string(done) + (frames >= 0 ? " of " + std::to_string(frames) : "") + " frames";
}

std::string interrupt_message(int64_t done, int64_t frames) {
    return "Error. Interrupted after " + frames_done(done, frames) + ".\n";
}

// The input of a run: the three plane files of a prefix, measured, or one
// file or stream (I420 or YUV4MPEG2), counted where it is a regular file.
struct Input {
    const char* prefix = nullptr;
    bool planes_named = true;
    PlaneSet planes;
    StreamInput stream;
    PlaneLayout layout;  // frames -1: a stream's count is not known ahead
    Failure after_count;  // what follows a file's counted frames: a frame header that is not one
};

// A stream's header gives the sides that the command line leaves out, and
// must agree with those it gives; its F gives the rate and scale unless
// either switch was given.
RunOptions options_with_header(const RunOptions& options, const StreamInput& stream, Failure& failure) {
    RunOptions o = options;
    if (stream.form == StreamForm::i420) {
        if (o.width == 0 || o.height == 0) {
            failure = Failure{"Required parameter missing or illegal.\n",
                              stream.name + ": no YUV4MPEG2 header to give the frame size, and no -w and -h"};
        }
        return o;
    }
    const Y4mHeader& h = stream.header;
    if ((o.width != 0 && o.width != h.width) || (o.height != 0 && o.height != h.height)) {
        const std::string given = (o.width != 0 ? "-w " + std::to_string(o.width) : "") +
                                  (o.width != 0 && o.height != 0 ? " " : "") +
                                  (o.height != 0 ? "-h " + std::to_string(o.height) : "");
        failure = Failure{"Error. The Y4M header says " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                              ".\n",
                          stream.name + ": the command line says " + given};
    }
    o.width = h.width;
    o.height = h.height;
    if (!o.rate_given && h.rate != 0) {
        o.video_rate = h.rate;
        o.video_scale = h.scale;
    }
    return o;
}

// The one file or stream, and the options its header settles. A FIFO's open
// waits for its writer; an interrupt then ends the run at once.
RunOptions open_stream(Input& input, const RunOptions& options, RunEvents& events, Failure& failure) {
    input.planes_named = false;
    {
        const std::string nothing_written = interrupt_message(0, -1);
        std::optional<InterruptibleWait> wait;
        if (!opens_without_waiting(options.input_prefix)) {
            wait.emplace(events.messages, nothing_written.c_str(), options.input_prefix);
        }
        input.stream = open_stream_input(options.input_prefix, failure);
    }
    if (input.stream.header.full_range) {
        events.notices.push_back(input.stream.name +
                                 ": full-range samples (XCOLORRANGE=FULL), converted as video-range ones");
    }
    return has_failed(failure) || interrupted() ? options : options_with_header(options, input.stream, failure);
}

bool open_input(Input& input, const char* prefix, const FrameGeometry& g, RunEvents& events, Failure& failure) {
    input.prefix = prefix;
    if (!input.planes_named) {
        const StreamCount count = count_stream_frames(input.stream, g);
        input.layout = PlaneLayout{count.frames, ChromaLayout::rounded_up};
        input.after_count = count.after_frames;
        failure = count.failure;
        if (count.leftover > 0) {
            events.notices.push_back(input.stream.name + ": the last " + std::to_string(count.leftover) +
                                     " bytes are less than a whole frame and are not converted");
        }
        return !has_failed(failure);
    }
    input.planes = open_planes(prefix, failure);
    if (has_failed(failure)) return false;
    input.layout = measure_planes(prefix, input.planes, g, failure);
    return !has_failed(failure);
}

PlaneRead read_frame(Input& input, const FrameGeometry& g, const FrameBuffers& b, int64_t frame_number,
                     std::vector<std::string>& notices, Failure& failure) {
    const int32_t chroma = chroma_size(g, input.layout.chroma).bytes;
    if (input.planes_named) {
        std::string ended;
        const PlaneRead read = read_planes(input.prefix, input.planes, g.luma_bytes, chroma, b, failure, ended);
        // A plane cut during the run: the frames before convert as a shorter clip would.
        if (read == PlaneRead::ended) {
            notices.push_back(ended + ": ended after " + frames_done(frame_number, input.layout.frames));
        }
        return read;
    }
    const FrameRead read = read_stream_frame(input.stream, b.y.get(), size_t(g.luma_bytes), b.u.get(), b.v.get(),
                                             size_t(chroma));
    switch (read) {
    case FrameRead::whole: return PlaneRead::whole;
    case FrameRead::ended:
        // A counted file cut during the run, at the end of a frame.
        if (input.layout.frames >= 0) {
            notices.push_back(input.stream.name + ": ended after " + frames_done(frame_number, input.layout.frames));
        }
        return PlaneRead::ended;
    case FrameRead::interrupted: return PlaneRead::ended;
    case FrameRead::cut:
        notices.push_back(input.stream.name + ": ended inside frame " + std::to_string(frame_number + 1) + "; the " +
                          std::to_string(frame_number) + " whole frames before it are converted");
        return PlaneRead::ended;
    case FrameRead::failed:
    case FrameRead::malformed: break;
    }
    failure = stream_read_failure(input.stream, read, frame_number);
    return PlaneRead::failed;
}

Failure interrupt_failure(const RunEvents& e) {
    return Failure{interrupt_message(e.done, e.frames), std::string(e.output_name) + ": stopped by " +
                                                            interrupt_name() + " after " + std::to_string(e.done) +
                                                            " whole frames"};
}

// How a run ends, decided from what happened, weighed in this order:
// 1. an interrupt, whenever it came: interrupted, with the failure of a
//    setup that failed (nothing was written), else after how many whole
//    frames it stopped the run;
// 2. standard output as the output, whose reader went away: reader_gone;
// 3. the first failure (of the setup, the output's open, a read, a frame's
//    write, the output's close or the progress lines): failed;
// 4. otherwise converted.
RunOutcome ending_of(const RunEvents& e) {
    RunOutcome outcome;
    outcome.messages = e.messages;
    outcome.notices = e.notices;
    if (interrupted()) {
        outcome.end = RunEnd::interrupted;
        outcome.failure = e.set_up || !e.failure ? interrupt_failure(e) : *e.failure;
    } else if (e.reader_gone) {
        outcome.end = RunEnd::reader_gone;
    } else if (e.failure) {
        outcome.end = RunEnd::failed;
        outcome.failure = e.failure;
    }
    return outcome;
}

// A run once its setup succeeded: everything the frame loop needs.
struct PreparedRun {
    FrameGeometry geometry;
    FrameBuffers buffers;
    Input input;
    ConversionJob job;
    Output output;
    Progress progress;
};

// The input side: the options a stream's header settles, the buffers, the
// input and the refusals, in that order.
bool prepare_input(PreparedRun& run, const RunOptions& given, RunOptions& options, const OutputTarget& target,
                   RunEvents& events) {
    Failure failure;
    const bool planes = names_plane_files(given.input_prefix);
    if (!planes) events.frames = -1;  // until a regular file is counted
    options = planes ? given : open_stream(run.input, given, events, failure);
    if (has_failed(failure) || interrupted()) {
        if (has_failed(failure)) note_failure(events, failure);
        return false;
    }
    const OutputMode mode = output_mode_of(options.output_name);
    const FrameGeometry g = frame_geometry(options.width, options.height);
    run.geometry = g;
    run.buffers = allocate_buffers(g, stored_row_bytes(mode, g.width), failure);
    if (!has_failed(failure) && open_input(run.input, options.input_prefix, g, events, failure)) {
        const Input& in = run.input;
        const std::vector<std::FILE*> inputs =
            in.planes_named ? std::vector<std::FILE*>{in.planes.y.get(), in.planes.u.get(), in.planes.v.get()}
                            : std::vector<std::FILE*>{in.stream.file};
        refuse_messages_into_input(inputs, events, failure);
        if (!has_failed(failure)) refuse_output_over_input(options.output_name, inputs, failure);
    }
    if (!has_failed(failure)) refuse_errors_among_frames(target, mode, events, failure);
    if (has_failed(failure)) {
        note_failure(events, failure);
        return false;
    }
    events.frames = run.input.layout.frames;
    return true;
}

// The output side: the progress lines, the output's open, the conversion job.
bool prepare_output(PreparedRun& run, const RunOptions& options, const OutputTarget& target, RunEvents& events) {
    const OutputMode mode = output_mode_of(options.output_name);
    const FrameGeometry& g = run.geometry;
    run.progress = start_progress(events.messages, events.frames, g.rgb_bytes);
    // An AVI file's headers count the frames only at its updates: not held back while a line waits.
    if (mode == OutputMode::avi) {
        run.progress.before_waiting = [&output = run.output] { output_update_headers(output); };
        // Nor while the stream keeps the next frame waiting.
        if (!run.input.planes_named) run.input.stream.while_waiting = run.progress.before_waiting;
    }
    {
        const std::string nothing_written = interrupt_message(0, events.frames);
        std::optional<InterruptibleWait> wait;
        if (mode == OutputMode::raw) wait.emplace(events.messages, nothing_written.c_str(), options.output_name);
        if (interrupted()) return false;
        events.set_up = true;
        output_open(run.output, mode, target, g, options.video_rate, options.video_scale,
                    events.frames >= 0 ? std::optional<int64_t>(events.frames) : std::nullopt);
    }
    if (has_failed(output_failure(run.output))) return false;
    const ChromaSize chroma = chroma_size(g, run.input.layout.chroma);
    const FrameBuffers& b = run.buffers;
    run.job = ConversionJob{options.path != nullptr ? options.path : &best_convert_path(),
                            YuvPlanes{b.y.get(), b.u.get(), b.v.get(), g.width, g.height, chroma.width, chroma.rows},
                            ConvertOptions{options.studio_range, options.bgr_order}, options.flip,
                            stored_row_bytes(mode, g.width)};
    return true;
}

// The setup, in this order: buffers, the input, the checks that the
// messages go neither into an input nor among the frames and that the output
// is not an input, the output's open. Until the output is opened nothing is
// lost: an interrupt leaves the output untouched, also while a raw output's
// open waits (for the reader of a FIFO), which writes nothing. An AVI file's
// open writes its first headers, and never waits: it refuses FIFOs before
// it opens. False once a failure is noted in `events`.
bool prepare_run(PreparedRun& run, const RunOptions& given, const OutputTarget& target, RunEvents& events) {
    RunOptions options;
    return prepare_input(run, given, options, target, events) && prepare_output(run, options, target, events);
}

// The frame loop, until the frames run out, an interrupt comes, a plane ends
// early (it was cut meanwhile) or cannot be read, or the output or the
// progress lines fail.
void convert_frames(PreparedRun& run, RunEvents& events) {
    while ((events.frames < 0 || events.done < events.frames) && !interrupted() && !progress_failed(run.progress)) {
        // Lines held back go out before a wait for a stream's next frame.
        if (!run.input.planes_named && stream_would_wait(run.input.stream)) flush_progress(run.progress);
        Failure read_failure;
        const PlaneRead read =
            read_frame(run.input, run.geometry, run.buffers, events.done, events.notices, read_failure);
        if (read == PlaneRead::failed) note_failure(events, read_failure);
        if (read != PlaneRead::whole) return;
        if (!write_frame(run.output, run.job, events.done, run.buffers.rgb.get())) return;
        note_whole_frames(++events.done);
        report_progress(run.progress, events.done);
    }
    // A file's frames end where a frame header is not one.
    if (events.done == events.frames && has_failed(run.input.after_count)) note_failure(events, run.input.after_count);
}

// The output is finished for the frames it holds: closed, or after a
// failure cut back to its last whole frame and finished as far as the
// system lets it. Then the held-back progress lines go out.
void finish_run(PreparedRun& run, RunEvents& events) {
    run.progress.before_waiting = nullptr;  // the headers are final once the output is finished
    if (has_failed(output_failure(run.output)) || !output_close(run.output)) {
        // Where SIGPIPE was ignored when the program started, its parent wants the failed write.
        events.reader_gone = output_reader_gone(run.output) && !pipe_signal_ignored_at_start();
        output_finish_after_failure(run.output);
        note_failure(events, output_failure(run.output));
    }
    flush_progress(run.progress);
    if (progress_failed(run.progress)) {
        // The progress lines were lost: there is no message to print, only the reason.
        note_failure(events, Failure{"", progress_failure_reason(run.progress) + "; stopped after " +
                                             frames_done(events.done, events.frames)});
    }
}

}  // namespace

std::string incomplete_options_reason(const RunOptions& o) {
    if (o.input_prefix == nullptr) return "no input prefix (-i)";
    if (o.output_name == nullptr) return "no output name (-o)";
    const bool left_to_input = (o.width == 0 || o.height == 0) && input_may_give_size(o.input_prefix);
    if ((o.width <= 0 || o.height <= 0) && !(left_to_input && o.width >= 0 && o.height >= 0)) {
        return "a frame of " + std::to_string(o.width) + "x" + std::to_string(o.height) + " pixels (-w, -h)";
    }
    if (o.width > 0 && o.height > 0 && !frame_size_fits(o.width, o.height)) {
        return "a frame of " + std::to_string(o.width) + "x" + std::to_string(o.height) +
               " pixels (-w, -h), whose RGB bytes do not fit in 32 bits";
    }
    if (o.video_rate == 0 || o.video_scale == 0) return "a video rate or scale of 0 (-videorate, -videoscale)";
    return "";
}

std::FILE* message_stream_of(const RunOptions& options, bool standard_output_closed_at_start) {
    return output_target(options.output_name, standard_output_closed_at_start).standard_output ? stderr : stdout;
}

RunOutcome run_conversion(const RunOptions& options, bool standard_output_closed_at_start) {
    RunEvents events;
    events.output_name = options.output_name != nullptr ? options.output_name : "";
    catch_interrupts(events.output_name);
    // The sizes below are 32-bit counts, exact only for the sizes the command line accepts.
    const std::string incomplete = incomplete_options_reason(options);
    if (!incomplete.empty()) {
        note_failure(events, Failure{"Required parameter missing or illegal.\n", incomplete});
        return ending_of(events);
    }
    // Before anything is printed: standard output may carry the frames.
    const OutputTarget target = output_target(options.output_name, standard_output_closed_at_start);
    if (target.standard_output) events.messages = stderr;
    PreparedRun run;
    if (prepare_run(run, options, target, events)) convert_frames(run, events);
    if (events.set_up) finish_run(run, events);
    return ending_of(events);
}
