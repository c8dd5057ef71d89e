// SPDX-License-Identifier: BSD-2-Clause
#include "run/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "run/interrupt.h"
#include "run/plane_files.h"

namespace {

// The read-ahead holds a whole header line of the longest kind allowed.
constexpr size_t ahead_capacity = y4m_line_limit;
// What a pipe is asked to hold: a frame of 1080p or so, for fewer wakeups.
constexpr size_t pipe_room = size_t{4} << 20;
// A counted Y4M file's frame headers are read this many bytes at a time.
constexpr size_t frame_header_read = 64;

bool exists(const std::string& path) {
    FileIdentity identity;
    return identity_of_path(path.c_str(), &identity);
}

bool names_standard_input(const char* name) { return std::strcmp(name, "-") == 0; }

// One read of the stream, which an interrupt cuts short while it waits.
int64_t read_waiting(StreamInput& in, void* out, size_t bytes) {
    // The callback may be polled many times during one read; `told` keeps while_waiting to a
    // single call, while the interrupt is looked at on each poll.
    bool told = false;
    return read_some(in.file, out, bytes, [&in, &told] {
        if (!told && in.while_waiting) in.while_waiting();
        told = true;
        return interrupted();
    });
}

// What one read from the descriptor brought.
enum class Fill { more, ended, failed, interrupted };

// read_some's count as a Fill; a failure's error is kept for its message.
Fill fill_of(StreamInput& in, int64_t count) {
    // Taken at once, before another library call can change errno.
    if (count == -1) in.error = errno;
    return count > 0 ? Fill::more : count == 0 ? Fill::ended : count == -2 ? Fill::interrupted : Fill::failed;
}

// Moves the unread bytes to the front and appends what one read brings, possibly less than the
// room left. The caller must leave room: take_line gives up on a full buffer before it would call
// this.
Fill fill_ahead(StreamInput& in) {
    ReadAhead& a = in.ahead;
    // With begin 10 and end 25, 15 bytes move to the front and end becomes 15. The two ranges may
    // overlap, hence memmove; pointers into the buffer taken before the call no longer fit.
    if (a.begin > 0) {
        std::memmove(a.bytes.get(), a.bytes.get() + a.begin, a.end - a.begin);
        a.end -= a.begin;
        a.begin = 0;
    }
    const int64_t n = read_waiting(in, a.bytes.get() + a.end, ahead_capacity - a.end);
    if (n > 0) a.end += static_cast<size_t>(n);
    return fill_of(in, n);
}

// `any` says whether part of the frame or header had already come: an end of the stream is then a
// cut, otherwise a regular end between frames.
FrameRead read_of(Fill fill, bool any) {
    switch (fill) {
    case Fill::more: return FrameRead::whole;
    case Fill::ended: return any ? FrameRead::cut : FrameRead::ended;
    case Fill::failed: return FrameRead::failed;
    case Fill::interrupted: return FrameRead::interrupted;
    }
    return FrameRead::failed;
}

// `bytes` bytes into `out`: first those read ahead, then straight from the
// descriptor. *any is set once a byte came.
FrameRead take_bytes(StreamInput& in, uint8_t* out, size_t bytes, bool* any) {
    ReadAhead& a = in.ahead;
    // For 250 bytes with 100 held, 100 are copied and the other 150 read directly into `out`. The
    // descriptor is read only once the read-ahead is used up, which keeps the bytes in order.
    size_t got = std::min(bytes, a.end - a.begin);
    if (got > 0) std::memcpy(out, a.bytes.get() + a.begin, got);
    a.begin += got;
    while (got < bytes) {
        const int64_t n = read_waiting(in, out + got, bytes - got);
        // A plane may end exactly where the stream does: got is 0 for the next plane, but *any
        // from the earlier one still makes it a cut.
        if (n <= 0) return read_of(fill_of(in, n), *any || got > 0);
        got += static_cast<size_t>(n);
    }
    *any = *any || bytes > 0;
    return FrameRead::whole;
}

// One line, handed out without its line feed; malformed when no line feed
// comes within y4m_line_limit bytes.
FrameRead take_line(StreamInput& in, std::string& line, bool* any) {
    ReadAhead& a = in.ahead;
    // `searched` counts from a.begin, so it stays right when fill_ahead moves the bytes, and no
    // byte is searched twice. `begin` is taken anew on each turn for the same reason.
    for (size_t searched = 0;;) {
        const uint8_t* begin = a.bytes.get() + a.begin;
        const auto* feed = static_cast<const uint8_t*>(std::memchr(begin + searched, '\n', a.end - a.begin - searched));
        if (feed != nullptr) {
            line.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(feed - begin));
            // Steps over the line feed too: "FRAME" and its feed hand out 5 characters and advance
            // by 6.
            a.begin += line.size() + 1;
            *any = true;
            return FrameRead::whole;
        }
        searched = a.end - a.begin;
        // The buffer is full here, as its capacity is the same limit; another fill would have no
        // room to read into.
        if (searched >= y4m_line_limit) return FrameRead::malformed;
        const Fill fill = fill_ahead(in);
        if (fill != Fill::more) return read_of(fill, *any || a.end > a.begin);
    }
}

// Until the read-ahead holds `bytes` bytes or the stream ends.
Fill fill_ahead_to(StreamInput& in, size_t bytes) {
    // `bytes` must not exceed ahead_capacity, or the buffer would fill up before the loop could
    // end.
    while (in.ahead.end - in.ahead.begin < bytes) {
        const Fill fill = fill_ahead(in);
        if (fill != Fill::more) return fill;
    }
    return Fill::more;
}

Failure read_failure(const StreamInput& in) {
    return Failure{"Error. fread failed.\n", system_reason(in.name, in.error)};
}

// Takes the first line off the read-ahead, leaving the stream at its first frame header. An
// interrupt returns with `failure` untouched, so the caller has to ask interrupted() itself.
void read_y4m_header(StreamInput& in, Failure& failure) {
    std::string line;
    bool any = false;
    switch (take_line(in, line, &any)) {
    case FrameRead::whole: break;
    case FrameRead::interrupted: return;
    case FrameRead::failed: failure = read_failure(in); return;
    case FrameRead::malformed:
        failure = Failure{"Error. Malformed Y4M header.\n", in.name + ": no line feed within the first " +
                                                                std::to_string(y4m_line_limit) + " bytes"};
        return;
    default:
        failure = Failure{"Error. Malformed Y4M header.\n", in.name + ": the stream ends inside its header"};
        return;
    }
    const Y4mParse parse = parse_y4m_header(line);
    if (parse.verdict == Y4mVerdict::malformed) {
        failure = Failure{"Error. Malformed Y4M header.\n", in.name + ": " + parse.detail};
    } else if (parse.verdict == Y4mVerdict::unsupported_colour_space) {
        failure = Failure{"Error. Unsupported Y4M colour space: " + parse.detail + ".\n",
                          in.name + ": only 8-bit 4:2:0 converts (C420jpeg, C420mpeg2, C420paldv, C420)"};
    }
    // Stored even after a failed parse; the header counts only if `failure` was not set.
    in.header = parse.header;
}

// Reads `bytes` bytes at `position` of a regular file: how many came, or -1.
int64_t read_at(std::FILE* file, int64_t position, uint8_t* out, size_t bytes) {
    // Moves the descriptor behind the read-ahead's back; count_stream_frames puts it back when the
    // counting is done.
    if (!seek_descriptor(file, position)) return -1;
    size_t got = 0;
    while (got < bytes) {
        const int64_t n = read_some(file, out + got, bytes - got, [] { return false; });
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

// The length of the frame header line at `position`, its line feed
// included: 0 where the file ends first, -1 where the line has no line feed
// within the limit, -2 on a read error.
int64_t frame_header_length(std::FILE* file, int64_t position, std::vector<uint8_t>& line) {
    // Tries a short read first and the full limit only if that shows no line feed, so `line` must
    // hold y4m_line_limit bytes. A plain "FRAME" line is found on the first turn and gives 6.
    for (size_t want = frame_header_read;; want = y4m_line_limit) {
        const int64_t got = read_at(file, position, line.data(), want);
        if (got < 0) return -2;
        const void* feed = std::memchr(line.data(), '\n', static_cast<size_t>(got));
        if (feed != nullptr) return static_cast<const uint8_t*>(feed) - line.data() + 1;
        // Tested before the limit, so that a file ending inside the line gives 0, a leftover, and
        // not -1, a malformed header.
        if (static_cast<size_t>(got) < want) return 0;
        if (want == y4m_line_limit) return -1;
    }
}

// Walks the frame headers from `position` to `length`, seeking over the planes.
StreamCount count_y4m_frames(StreamInput& in, int64_t position, int64_t length, int64_t frame_bytes) {
    // frames starts at 0 here, as the default of -1 means not known ahead.
    StreamCount count{0, 0, {}, {}};
    std::vector<uint8_t> line(y4m_line_limit);
    while (position < length) {
        const int64_t header = frame_header_length(in.file, position, line);
        if (header == -2) {
            in.error = errno;
            count.failure = read_failure(in);
            return count;
        }
        const auto* text = reinterpret_cast<const char*>(line.data());
        // The line is passed without its feed, as take_line hands it out; header > 0 keeps header
        // - 1 from wrapping round in the cast.
        const bool frame = header > 0 && is_y4m_frame_header(std::string_view(text, static_cast<size_t>(header - 1)));
        if (header != 0 && !frame) {
            // count.frames is also the number, from 0, of the frame at fault: after 3 good frames
            // the message names frame 4.
            count.after_frames = stream_read_failure(in, FrameRead::malformed, count.frames);
            return count;
        }
        // With 100 bytes left, a header of 6 and planes of 150, only 94 remain for the planes: the
        // walk stops and all 100, header included, become the leftover.
        if (header == 0 || length - position - header < frame_bytes) break;
        position += header + frame_bytes;
        ++count.frames;
    }
    count.leftover = length - position;
    return count;
}

}  // namespace

bool names_plane_files(const char* name) {
    // One plane file is enough, even where a file by the bare name exists too. The loop also comes
    // before the test for "-".
    for (const char* extension : {"y", "u", "v"}) {
        if (exists(plane_file_name(name, extension))) return true;
    }
    return !names_standard_input(name) && !exists(name);
}

bool input_may_give_size(const char* name) {
    if (names_plane_files(name)) return false;
    // Answered without opening: opening a FIFO could wait for its writer, and bytes read here
    // would be lost to the run.
    if (names_standard_input(name) || !opens_without_waiting(name)) return true;
    const File file(std::fopen(name, "rb"));
    char start[y4m_signature.size()];
    return file != nullptr && std::fread(start, 1, sizeof start, file.get()) == sizeof start &&
           std::string_view(start, sizeof start) == y4m_signature;
}

StreamInput open_stream_input(const char* name, Failure& failure) {
    StreamInput in;
    if (names_standard_input(name)) {
        in.name = "standard input";
        in.file = stdin;
    } else {
        in.name = name;
        // Cleared so that the message cannot show an older error if fopen fails without setting
        // errno.
        errno = 0;
        in.owned.reset(std::fopen(name, "rb"));
        in.file = in.owned.get();
        if (in.file == nullptr) {
            failure = Failure{"Unable to open file " + in.name + ".\n", system_reason(in.name, errno)};
            return in;
        }
    }
    // Set before the first read, so that no byte is translated as text.
    read_in_binary_mode(in.file);
    in.counted = is_regular_file(in.file);
    widen_pipe(in.file, pipe_room);
    in.ahead.bytes = std::make_unique<uint8_t[]>(ahead_capacity);
    // A pipe may deliver the signature in pieces, hence the loop. An input that ends sooner is no
    // failure here: it stays I420, and its few bytes wait in the read-ahead for read_stream_frame.
    const Fill fill = fill_ahead_to(in, y4m_signature.size());
    if (fill == Fill::failed) failure = read_failure(in);
    if (fill == Fill::failed || fill == Fill::interrupted) return in;
    const ReadAhead& a = in.ahead;
    // Nothing has been taken yet, so a.begin is 0 and a.end is the number of bytes held. The
    // comparison takes none either: the signature is still there as the start of the header line.
    const std::string_view start(reinterpret_cast<const char*>(a.bytes.get()), a.end);
    if (start.substr(0, y4m_signature.size()) == y4m_signature) {
        in.form = StreamForm::y4m;
        read_y4m_header(in, failure);
    }
    return in;
}

// A 5 by 3 frame has 15 luma bytes and two chroma planes of 3 by 2, so 15 + 2 * 6 = 27. The sum is
// made in 64 bits.
int64_t stream_frame_bytes(const FrameGeometry& g) {
    return int64_t{g.luma_bytes} + 2 * int64_t{chroma_size(g, ChromaLayout::rounded_up).bytes};
}

StreamCount count_stream_frames(StreamInput& in, const FrameGeometry& g) {
    if (!in.counted) return StreamCount{};
    // The descriptor's position is ahead of the first frame by what was read ahead.
    const int64_t here = descriptor_position(in.file);
    const int64_t length = descriptor_length(in.file);
    if (here < 0 || length < 0) {
        in.error = errno;
        return StreamCount{0, 0, {}, read_failure(in)};
    }
    // If the descriptor stands at 4096 with 4036 bytes held, the first frame begins at 60. This
    // also holds for standard input redirected from a file that was already partly read.
    const int64_t first = here - static_cast<int64_t>(in.ahead.end - in.ahead.begin);
    const int64_t frame_bytes = stream_frame_bytes(g);
    StreamCount count;
    if (in.form == StreamForm::i420) {
        // 1000 bytes in frames of 300 give 3 frames and a leftover of 100.
        count = StreamCount{(length - first) / frame_bytes, (length - first) % frame_bytes, {}, {}};
    } else {
        count = count_y4m_frames(in, first, length, frame_bytes);
    }
    // Back to `here`, not to `first`: the bytes between them are still in the read-ahead and would
    // otherwise be read twice.
    if (!seek_descriptor(in.file, here)) {
        in.error = errno;
        count.failure = read_failure(in);
    }
    return count;
}

FrameRead read_stream_frame(StreamInput& in, uint8_t* y, size_t luma_bytes, uint8_t* u, uint8_t* v,
                            size_t chroma_bytes) {
    // Shared by the header and all three planes, so the stream counts as ended only if it stops
    // before the frame's first byte.
    bool any = false;
    if (in.form == StreamForm::y4m) {
        std::string line;
        const FrameRead header = take_line(in, line, &any);
        if (header != FrameRead::whole) return header;
        if (!is_y4m_frame_header(line)) return FrameRead::malformed;
    }
    FrameRead read = take_bytes(in, y, luma_bytes, &any);
    if (read == FrameRead::whole) read = take_bytes(in, u, chroma_bytes, &any);
    if (read == FrameRead::whole) read = take_bytes(in, v, chroma_bytes, &any);
    return read;
}

// Held bytes count as ready even if they are fewer than a frame, and a regular file is not asked
// at all.
bool stream_would_wait(const StreamInput& in) {
    return in.ahead.begin == in.ahead.end && !in.counted && read_would_wait(in.file);
}

// For any `read` but malformed the message is built from in.error, so it fits only after a read
// that failed and stored its errno there.
Failure stream_read_failure(const StreamInput& in, FrameRead read, int64_t frame_number) {
    if (read == FrameRead::malformed) {
        return Failure{"Error. Malformed Y4M frame header.\n",
                       in.name + ": frame " + std::to_string(frame_number + 1) + " does not begin with a FRAME line"};
    }
    return read_failure(in);
}
