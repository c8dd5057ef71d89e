// Every conversion path on one 1920x1080 frame, side by side: pixels per
// second for both matrices and both component orders, once for the whole
// frame in one call (its 6 MB of output go to memory) and once in bands of
// 44 rows (about 256 KB) into a buffer that stays in cache, the way a run
// converts a frame before it writes each band. Where libyuv is installed,
// its I420ToRGB24 converts the same frame the same ways, once with every
// path it has and once with AVX2 and above masked off, for comparison only:
// it has one matrix and one order, and rounds approximately.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#if YUVRGB_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>
#endif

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

// Reports the rate of the loop in pixels per second.
void count_pixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void convert(benchmark::State& state, const ConvertPath* path, ConvertOptions options, int band_rows) {
    if (!path->cpu_has()) {
        state.SkipWithError((std::string("this CPU has no ") + path->cpu_feature).c_str());
        return;
    }
    const Frame& f = frame();
    std::vector<uint8_t> rgb(3 * size_t{width} * band_rows);
    const YuvPlanes planes{f.y.data(), f.u.data(), f.v.data(), width, height, width / 2, height / 2};
    for (auto _ : state) {
        for (int first = 0; first < height; first += band_rows) {
            convert_rows(*path, planes, first, std::min(band_rows, height - first), options, rgb.data(), 3 * width);
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        }
    }
    count_pixels(state);
}

#if YUVRGB_LIBYUV
// libyuv's CPU flags for its run: all it detects, or those below AVX2.
constexpr int libyuv_every_path = -1;
constexpr int libyuv_below_avx2 =
    ~(libyuv::kCpuHasAVX2 | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL | libyuv::kCpuHasAVX512VNNI |
      libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 | libyuv::kCpuHasAVX512VBITALG |
      libyuv::kCpuHasAVX512VPOPCNTDQ);

// The bands start on even rows (44 is even), so each begins a chroma row.
void convert_libyuv(benchmark::State& state, int cpu_flags, int band_rows) {
    const Frame& f = frame();
    std::vector<uint8_t> rgb(3 * size_t{width} * band_rows);
    libyuv::MaskCpuFlags(cpu_flags);
    for (auto _ : state) {
        for (int first = 0; first < height; first += band_rows) {
            const size_t chroma = size_t{width / 2} * (first / 2);
            libyuv::I420ToRGB24(f.y.data() + size_t{width} * first, width, f.u.data() + chroma, width / 2,
                                f.v.data() + chroma, width / 2, rgb.data(), 3 * width, width,
                                std::min(band_rows, height - first));
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        }
    }
    libyuv::MaskCpuFlags(libyuv_every_path);
    count_pixels(state);
}
#endif

void register_all() {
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
            for (const ConvertPath& p : convert_paths()) {
                benchmark::RegisterBenchmark((std::string(b.name) + v.name + "/" + p.name).c_str(), convert, &p,
                                             v.options, b.rows)
                    ->Unit(benchmark::kMillisecond);
            }
        }
#if YUVRGB_LIBYUV
        for (const auto& [flags, name] : {std::pair{libyuv_every_path, "libyuv"},
                                          std::pair{libyuv_below_avx2, "libyuv_no_avx2"}}) {
            benchmark::RegisterBenchmark((std::string(b.name) + "libyuv_i420_to_rgb24/" + name).c_str(),
                                         convert_libyuv, flags, b.rows)
                ->Unit(benchmark::kMillisecond);
        }
#endif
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
