// Every conversion path on one 1920x1080 frame, side by side: pixels per
// second for both matrices and both component orders, once for the whole
// frame in one call (its 6 MB of output go to memory) and once in bands of
// 44 rows (about 256 KB) into a buffer that stays in cache, the way a run
// converts a frame before it writes each band.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "convert/convert.h"

namespace {

constexpr int width = 1920, height = 1080;

struct Frame {
    std::vector<uint8_t> y, u, v, rgb;
};

const Frame& frame() {
    static const Frame f = [] {
        Frame made;
        std::mt19937 generator(1);
        auto fill = [&](std::vector<uint8_t>& plane, size_t size) {
            plane.resize(size);
            for (uint8_t& b : plane) b = static_cast<uint8_t>(generator() >> 24);
        };
        fill(made.y, size_t{width} * height);
        fill(made.u, size_t{width} * height / 4);
        fill(made.v, size_t{width} * height / 4);
        return made;
    }();
    return f;
}

void convert(benchmark::State& state, ConvertPath path, ConvertOptions options, int band_rows) {
    if (!convert_path_available(path)) {
        state.SkipWithError("not available on this CPU");
        return;
    }
    const Frame& f = frame();
    std::vector<uint8_t> rgb(3 * size_t{width} * band_rows);
    const YuvPlanes planes{f.y.data(), f.u.data(), f.v.data(), width, height, width / 2, height / 2};
    for (auto _ : state) {
        for (int first = 0; first < height; first += band_rows) {
            convert_rows(path, planes, first, std::min(band_rows, height - first), options, rgb.data(), 3 * width);
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void register_all() {
    const struct {
        ConvertPath path;
        const char* name;
    } paths[] = {{ConvertPath::reference, "reference"}, {ConvertPath::sse2, "sse2"}, {ConvertPath::avx2, "avx2"}};
    const struct {
        ConvertOptions options;
        const char* name;
    } variants[] = {{{false, false}, "full_rgb"}, {{false, true}, "full_bgr"}, {{true, false}, "studio_rgb"},
                    {{true, true}, "studio_bgr"}};
    const struct {
        int rows;
        const char* name;
    } bands[] = {{height, "convert_1080p/"}, {44, "convert_1080p_bands/"}};
    for (const auto& b : bands) {
        for (const auto& v : variants) {
            for (const auto& p : paths) {
                benchmark::RegisterBenchmark((std::string(b.name) + v.name + "/" + p.name).c_str(), convert, p.path,
                                             v.options, b.rows)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
