// SPDX-License-Identifier: BSD-2-Clause
// The rate of every path this CPU offers at many widths, against its rate at
// the nearest width that is a multiple of its step: how much the end of a
// row costs. Each width converts random planes of about a million pixels in
// bands whose output stays in the cache, as a run does; the rounds measure
// every width and path in turn and the medians are printed, one line a
// width and path: width, path, Gpx/s, the rate at the nearest multiple of
// the step, and the ratio of the two; then, at the benchmark's widths and
// the widths around them, the rate of the path the dispatch takes against
// the fastest path's.
//
//   width_sweep [FIRST LAST [ROUNDS]]   every width FIRST .. LAST (default
//                                       176 .. 320, then the widths around
//                                       each multiple of 64 up to 8192)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "convert/convert.h"

namespace {

// Chroma rounded up at an odd width (as ffmpeg writes it), or whole blocks.
bool rounded_up = true;
int chroma_width(int width) { return rounded_up ? (width + 1) / 2 : width / 2; }

struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
};

Planes random_planes(int width) {
    const int height = std::max(2, (1 << 20) / width / 2 * 2);
    const size_t luma = static_cast<size_t>(width) * height, chroma = static_cast<size_t>(chroma_width(width)) * height / 2;
    Planes p{width, height, std::vector<uint8_t>(luma), std::vector<uint8_t>(chroma), std::vector<uint8_t>(chroma)};
    std::mt19937 generator(width);
    for (auto* plane : {&p.y, &p.u, &p.v}) {
        for (uint8_t& b : *plane) b = static_cast<uint8_t>(generator() >> 24);
    }
    return p;
}

// Seconds per pixel of one conversion of the planes with the path.
double seconds_per_pixel(const ConvertPath& path, const Planes& p, ConvertOptions options) {
    const YuvPlanes planes{p.y.data(), p.u.data(), p.v.data(), p.width, p.height, chroma_width(p.width), p.height / 2};
    const int band = std::max(2, (256 << 10) / (3 * p.width) / 2 * 2);
    static std::vector<uint8_t> rgb;
    rgb.resize(3 * static_cast<size_t>(p.width) * band);
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < p.height; first += band) {
        convert_rows(path, planes, first, std::min(band, p.height - first), options, rgb.data(), 3 * p.width);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / (static_cast<double>(p.width) * p.height);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The widths of the kernel benchmark's sizes.
constexpr int bench_widths[] = {176, 352, 720, 1280, 1366, 1918, 1920, 3840};

std::vector<int> default_widths() {
    std::vector<int> widths;
    for (int w = 176; w <= 320; ++w) widths.push_back(w);
    for (int m = 384; m <= 8192; m += 64) {
        for (int w : {m - 1, m, m + 1, m + 2, m + 3, m + 17, m + 33}) widths.push_back(w);
    }
    for (int b : bench_widths) {
        for (int w = b - 3; w <= b + 3; ++w) widths.push_back(w);
    }
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    return widths;
}

// The multiple of the step nearest to the width (the larger where two are).
int nearest_multiple(int width, int step) { return (width + step / 2) / step * step; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> widths;
    if (argc >= 3) {
        for (int w = std::atoi(argv[1]); w <= std::atoi(argv[2]); ++w) widths.push_back(w);
    } else {
        widths = default_widths();
    }
    const int rounds = argc >= 4 ? std::atoi(argv[3]) : 5;
    std::vector<const ConvertPath*> paths;
    for (const ConvertPath& p : convert_paths()) {
        if (p.cpu_has() && &p != &reference_path()) paths.push_back(&p);
    }
    const std::vector<ConvertOptions> options = {{false, false}, {true, false}};
    // Every width, and the multiples the ratios need, for every path.
    std::vector<int> measured = widths;
    for (const ConvertPath* p : paths) {
        for (int w : widths) measured.push_back(nearest_multiple(w, p->step));
    }
    std::sort(measured.begin(), measured.end());
    measured.erase(std::unique(measured.begin(), measured.end()), measured.end());

    std::map<std::pair<int, int>, std::vector<double>> times;  // (width, path * 2 + matrix)
    for (int round = 0; round < rounds; ++round) {
        for (int w : measured) {
            const Planes planes = random_planes(w);
            seconds_per_pixel(*paths.front(), planes, options.front());  // brings the planes into the cache
            for (size_t p = 0; p < paths.size(); ++p) {
                for (size_t o = 0; o < options.size(); ++o) {
                    times[{w, static_cast<int>(2 * p + o)}].push_back(
                        seconds_per_pixel(*paths[p], planes, options[o]));
                }
            }
        }
    }
    std::printf("%6s %-8s %-7s %8s %8s %6s\n", "width", "path", "matrix", "Gpx/s", "multiple", "ratio");
    for (int w : widths) {
        for (size_t p = 0; p < paths.size(); ++p) {
            for (size_t o = 0; o < options.size(); ++o) {
                const int key = static_cast<int>(2 * p + o);
                const double rate = 1e-9 / median(times[{w, key}]);
                const double at_multiple = 1e-9 / median(times[{nearest_multiple(w, paths[p]->step), key}]);
                std::printf("%6d %-8s %-7s %8.3f %8.3f %6.3f\n", w, paths[p]->name, o ? "studio" : "full", rate,
                            at_multiple, rate / at_multiple);
            }
        }
    }
    // The path the dispatch takes against the fastest at the benchmark's
    // widths and the odd widths around them.
    std::printf("\n%6s %-7s %-8s %8s %-8s %8s %6s\n", "width", "matrix", "chosen", "Gpx/s", "fastest", "Gpx/s",
                "ratio");
    for (int w : widths) {
        if (std::none_of(std::begin(bench_widths), std::end(bench_widths),
                         [w](int b) { return w >= b - 3 && w <= b + 3; })) {
            continue;
        }
        for (size_t o = 0; o < options.size(); ++o) {
            size_t chosen = 0, fastest = 0;
            std::vector<double> rate(paths.size());
            for (size_t p = 0; p < paths.size(); ++p) {
                rate[p] = 1e-9 / median(times[{w, static_cast<int>(2 * p + o)}]);
                if (paths[p] == &best_convert_path()) chosen = p;
                if (rate[p] > rate[fastest]) fastest = p;
            }
            std::printf("%6d %-7s %-8s %8.3f %-8s %8.3f %6.3f\n", w, o ? "studio" : "full", paths[chosen]->name,
                        rate[chosen], paths[fastest]->name, rate[fastest], rate[chosen] / rate[fastest]);
        }
    }
    return 0;
}
