// SPDX-License-Identifier: BSD-2-Clause
// The AVI writer on its own, frames of three sizes into a file in /dev/shm,
// side by side: with the headers on disk brought up to date every quarter
// second (as the program does), after every frame (the cost of one update,
// paid each frame), and only at the end. The writer is a part of a whole
// run, so the quarter-second row's extra time over the end-only row, as a
// share of the end-only row, is more than the share of a whole run that the
// updates cost. bench/avi_updates.sh measures whole runs. Run it pinned, with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/avi_writer.h"

namespace {

using std::chrono::milliseconds;

const std::optional<milliseconds> cadences[] = {avi_update_interval, milliseconds{0}, std::nullopt};
const char* const cadence_names[] = {"every_quarter_second", "every_frame", "at_the_end_only"};

// Frames of width x height, written into one file while it stays below
// 256 MiB, then into a fresh one (outside the timing).
void write_frames(benchmark::State& state, int width, int height) {
    const auto cadence = static_cast<size_t>(state.range(0));
    state.SetLabel(cadence_names[cadence]);
    const FrameGeometry g = frame_geometry(width, height);
    const std::string path = "/dev/shm/yuvrgb-avi-updates-bench-" + std::to_string(getpid()) + ".avi";
    const std::vector<uint8_t> frame(static_cast<size_t>(avi_stored_row_bytes(width) * height), 0x5a);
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

void cif_frames(benchmark::State& state) { write_frames(state, 352, 288); }
void hd_frames(benchmark::State& state) { write_frames(state, 1920, 1080); }
void tiny_frames(benchmark::State& state) { write_frames(state, 16, 16); }
// The smallest frames after each of which the clock is read: every_frame
// minus at_the_end_only is what one update costs.
void frames_of_64_kib(benchmark::State& state) { write_frames(state, 148, 148); }

}  // namespace

BENCHMARK(cif_frames)->DenseRange(0, 2);
BENCHMARK(hd_frames)->DenseRange(0, 2);
BENCHMARK(tiny_frames)->DenseRange(0, 2);
BENCHMARK(frames_of_64_kib)->DenseRange(0, 2);
BENCHMARK_MAIN();
