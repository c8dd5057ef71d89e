// SPDX-License-Identifier: BSD-2-Clause
// What keeping an AVI's headers on disk up to date costs: frames written
// into a file in /dev/shm, side by side with the headers brought up to date
// every quarter second (as the program does), after every frame (the cost
// of one update, paid each frame) and only as parts and the file are
// finished. The writer_* rows hand the writer ready frames; the run_* rows
// also convert each frame from its planes first, as a run does, so that
// the quarter-second row's extra time over the end-only row, as a share of
// the end-only row, is an upper bound on what the updates cost a whole run
// (which also reads its planes). bench/avi_updates.sh runs it pinned, with
// its repetitions interleaved, and prints those shares.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/avi_writer.h"
#include "convert/convert.h"

namespace {

using std::chrono::milliseconds;

const std::optional<milliseconds> cadences[] = {avi_update_interval, milliseconds{0}, std::nullopt};
const char* const cadence_names[] = {"every_quarter_second", "every_frame", "at_the_end_only"};

// One frame's planes of varied samples, for the conversion.
struct Planes {
    std::vector<uint8_t> y, u, v;
    YuvPlanes view;
};

Planes planes_of(int width, int height) {
    Planes p;
    const int chroma_width = (width + 1) / 2, chroma_rows = (height + 1) / 2;
    p.y.resize(size_t(width) * height);
    p.u.resize(size_t(chroma_width) * chroma_rows);
    p.v.resize(p.u.size());
    for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t(i * 7 + i / 251);
    for (size_t i = 0; i < p.u.size(); ++i) p.u[i] = uint8_t(i * 3), p.v[i] = uint8_t(i * 5 + 1);
    p.view = YuvPlanes{p.y.data(), p.u.data(), p.v.data(), width, height, chroma_width, chroma_rows};
    return p;
}

// Frames of width x height, written into one file while it stays below
// 256 MiB, then into a fresh one (outside the timing); where `convert`,
// each converted from its planes first, bottom row first as a run stores it.
void write_frames(benchmark::State& state, int width, int height, bool convert) {
    const auto cadence = static_cast<size_t>(state.range(0));
    state.SetLabel(cadence_names[cadence]);
    const FrameGeometry g = frame_geometry(width, height);
    const std::string path = "/dev/shm/yuvrgb-avi-updates-bench-" + std::to_string(getpid()) + ".avi";
    const auto stride = static_cast<ptrdiff_t>(avi_stored_row_bytes(width));
    std::vector<uint8_t> frame(static_cast<size_t>(stride * height), 0x5a);
    const Planes planes = planes_of(width, height);
    const ConvertPath& path_taken = best_convert_path();
    const int64_t frames_a_file = std::max<int64_t>(1, (int64_t{256} << 20) / static_cast<int64_t>(frame.size()));
    const AviSettings settings{avi_part_limit, cadences[cadence]};
    AviWriterHandle writer;
    int64_t k = frames_a_file;
    for (auto _ : state) {
        if (k == frames_a_file) {
            state.PauseTiming();
            if (writer) avi_close(*writer);
            writer = avi_open(OutputTarget{path.c_str()}, g, 25, 1, frames_a_file, settings);
            k = 0;
            state.ResumeTiming();
        }
        if (convert) {
            convert_rows(path_taken, planes.view, 0, height, ConvertOptions{}, frame.data() + (height - 1) * stride,
                         -stride);
        }
        if (!avi_begin_frame(*writer, k) || !avi_write_rows(*writer, frame.data(), frame.size()) ||
            !avi_end_frame(*writer)) {
            state.SkipWithError("a frame could not be written");
            break;
        }
        ++k;
    }
    if (writer) avi_close(*writer);
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// The sizes of users' clips, and the smallest frames after each of which
// the clock is read (148x148, 64 KiB): there every_frame minus
// at_the_end_only is what one update costs.
struct Size {
    const char* name;
    int width, height;
};
const Size sizes[] = {{"cif", 352, 288}, {"hd", 1920, 1080}, {"tiny", 16, 16}, {"2x2", 2, 2}, {"64kib", 148, 148}};

}  // namespace

int main(int argc, char** argv) {
    for (const bool convert : {false, true}) {
        for (const Size& s : sizes) {
            const std::string name = std::string(convert ? "run_" : "writer_") + s.name;
            benchmark::RegisterBenchmark(name.c_str(), [s, convert](benchmark::State& state) {
                write_frames(state, s.width, s.height, convert);
            })->DenseRange(0, 2);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
