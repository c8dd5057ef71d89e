// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/failure.h"
#include "common/file_io.h"
#include "common/frame_geometry.h"
#include "run/y4m.h"

// The input that is not three plane files: one file or stream, named or
// standard input, holding either a YUV4MPEG2 stream or I420 frames (each
// frame's Y plane, then its U and V planes, chroma rounded up at odd edges).

// True where `-i name` names plane files: one of name.y, name.u, name.v
// exists, or nothing by the name itself exists (nor is it "-", standard
// input), so that opening name.y fails as it always has.
bool names_plane_files(const char* name);

// True where the input `-i name` names may give the frame size itself, so
// that -w and -h may be left out: a file that begins as a YUV4MPEG2 stream,
// or a stream that is read only once the run begins (standard input, a
// FIFO, a socket, a device).
bool input_may_give_size(const char* name);

// The bytes read from the stream but not handed out yet.
struct ReadAhead {
    std::unique_ptr<uint8_t[]> bytes;
    size_t begin = 0, end = 0;
};

enum class StreamForm { i420, y4m };

struct StreamInput {
    File owned;  // null for standard input, which is not closed
    std::FILE* file = nullptr;
    std::string name;  // for messages: the name, or "standard input"
    StreamForm form = StreamForm::i420;
    Y4mHeader header;  // of a Y4M stream
    bool counted = false;  // a regular file, whose frames are counted before the run
    ReadAhead ahead;
    int error = 0;  // the system's error of a failed read
    // Called once in each read that has waited 100 ms for the stream (an
    // AVI file's headers brought up to the frames written), where set.
    std::function<void()> while_waiting;
};

// Opens the one file (standard input for "-") and reads a Y4M stream's
// header. Failures: the file cannot be opened, its header is malformed or
// names a colour space other than 8-bit 4:2:0, or reading fails. A FIFO's
// open waits for its writer.
StreamInput open_stream_input(const char* name, Failure& failure);

// The bytes of one frame's planes: Y, then U and V rounded up at odd edges.
int64_t stream_frame_bytes(const FrameGeometry& geometry);

// A counted stream's whole frames (header and planes), or -1 where the
// count is not known ahead. What follows the last whole frame stays
// unconverted: bytes too few for a frame (`leftover`), or a frame header
// that is not one, whose failure (`after_frames`) the run ends with once
// those frames are converted. `failure`: the file could not be read to
// count it. The stream is left where it was, at its first frame.
struct StreamCount {
    int64_t frames = -1;
    int64_t leftover = 0;
    Failure after_frames;
    Failure failure;
};
StreamCount count_stream_frames(StreamInput& input, const FrameGeometry& geometry);

// What reading one frame brought. `ended`: the stream ended before the
// frame; `cut`: it ended inside the frame or its header; `interrupted`: an
// interrupt came while the read waited for a pipe or a terminal.
enum class FrameRead { whole, ended, cut, failed, malformed, interrupted };
FrameRead read_stream_frame(StreamInput& input, uint8_t* y, size_t luma_bytes, uint8_t* u, uint8_t* v,
                            size_t chroma_bytes);

// True where reading the next frame would wait for bytes that have not come yet.
bool stream_would_wait(const StreamInput& input);

// The failure of a read that came back failed or malformed; frame numbers count from 0.
Failure stream_read_failure(const StreamInput& input, FrameRead read, int64_t frame_number);
