// SPDX-License-Identifier: BSD-2-Clause
// What it costs that progress lines leave as they are printed: the frame
// loop of a run (convert a frame in bands, write each band to a file) with
// its progress line held back by the C library, beside the same loop with
// each line sent at once, as a run does for frames of every_line_bytes and
// more where its messages go to a pipe or a file. Both write their lines to
// a file; the frames go to a file that grows as a run's output does, cut
// back to nothing every 64 MiB so that the disk does not fill.
// bench/progress_cost.sh prints the ratios of the medians.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "run/progress.h"

namespace {

std::string scratch(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : dir != nullptr ? dir : "/tmp") + "/" + name;
}

std::vector<uint8_t> random_plane(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> plane(size);
    for (uint8_t& b : plane) b = static_cast<uint8_t>(generator() >> 24);
    return plane;
}

void frame_loop(benchmark::State& state, bool every_line) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> y = random_plane(size_t(width) * height, 1), u = random_plane(size_t(width) * height / 4, 2),
                               v = random_plane(size_t(width) * height / 4, 3);
    const YuvPlanes planes{y.data(), u.data(), v.data(), width, height, width / 2, height / 2};
    const size_t stride = 3 * size_t(width);
    const int band_rows = std::max<int>(2, int((size_t{256} << 10) / stride) & ~1);
    std::vector<uint8_t> band(band_rows * stride);

    const std::string frames_name = scratch("yuvrgb-progress-frames"), lines_name = scratch("yuvrgb-progress-lines");
    std::FILE* frames = std::fopen(frames_name.c_str(), "wb");
    std::FILE* lines = std::fopen(lines_name.c_str(), "w");
    if (frames == nullptr || lines == nullptr) {
        state.SkipWithError("cannot create the scratch files");
        return;
    }
    std::setvbuf(frames, nullptr, _IONBF, 0);
    Progress progress = start_progress(lines, 1000000, every_line ? every_line_bytes : 0);
    int64_t done = 0, written = 0;
    for (auto _ : state) {
        if (written >= int64_t{64} << 20) {
            std::rewind(frames);
            if (ftruncate(fileno(frames), 0) != 0) state.SkipWithError("cannot cut the frames file back");
            written = 0;
        }
        written += int64_t(stride) * height;
        for (int first = 0; first < height; first += band_rows) {
            const int rows = std::min(band_rows, height - first);
            convert_rows(best_convert_path(), planes, first, rows, ConvertOptions{}, band.data(), ptrdiff_t(stride));
            std::fwrite(band.data(), 1, rows * stride, frames);
        }
        report_progress(progress, ++done);
        if (done % 4096 == 0) std::rewind(lines);  // the lines file stays small
    }
    std::fclose(frames);
    std::fclose(lines);
    std::remove(frames_name.c_str());
    std::remove(lines_name.c_str());
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void held_back(benchmark::State& state) { frame_loop(state, false); }
void each_line_sent(benchmark::State& state) { frame_loop(state, true); }

// The lines alone, far more precise than the difference of two frame loops
// on a noisy machine: one line held back, and one line sent.
void line_alone(benchmark::State& state, bool every_line) {
    const std::string lines_name = scratch("yuvrgb-progress-lines");
    std::FILE* lines = std::fopen(lines_name.c_str(), "w");
    if (lines == nullptr) {
        state.SkipWithError("cannot create the scratch file");
        return;
    }
    Progress progress = start_progress(lines, 1000000, every_line ? every_line_bytes : 0);
    int64_t done = 0;
    for (auto _ : state) {
        report_progress(progress, ++done);
        if (done % 4096 == 0) std::rewind(lines);
    }
    std::fclose(lines);
    std::remove(lines_name.c_str());
}

void line_held_back(benchmark::State& state) { line_alone(state, false); }
void line_sent(benchmark::State& state) { line_alone(state, true); }

// A line sent into a pipe whose reader (a `tee`, say) waits for it: the
// write wakes the reader, dearer than a write into a file. Watched, as the
// lines of an AVI run are: the pipe is asked first whether the line would
// wait, so that the headers can be brought up to date before it does.
void line_into_pipe(benchmark::State& state, bool watched) {
    int ends[2];
    if (pipe(ends) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::thread reader([fd = ends[0]] {
        char bytes[4096];
        while (read(fd, bytes, sizeof bytes) > 0) {
        }
    });
    std::FILE* lines = fdopen(ends[1], "w");
    Progress progress = start_progress(lines, 1000000, every_line_bytes);
    if (watched) progress.before_waiting = [] {};
    int64_t done = 0;
    for (auto _ : state) report_progress(progress, ++done);
    std::fclose(lines);
    reader.join();
    close(ends[0]);
}

void line_sent_to_pipe(benchmark::State& state) { line_into_pipe(state, false); }
void line_sent_to_watched_pipe(benchmark::State& state) { line_into_pipe(state, true); }

void sizes(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{176, 144}, std::pair{352, 288}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
        b->Args({w, h});
    }
}

}  // namespace

BENCHMARK(held_back)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(each_line_sent)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(line_held_back)->Unit(benchmark::kMicrosecond);
BENCHMARK(line_sent)->Unit(benchmark::kMicrosecond);
BENCHMARK(line_sent_to_pipe)->Unit(benchmark::kMicrosecond);
BENCHMARK(line_sent_to_watched_pipe)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
