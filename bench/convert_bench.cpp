// SPDX-License-Identifier: BSD-2-Clause
// Every conversion path on frames of the sizes users have (176x144 to
// 3840x2160) and of several contents, side by side: pixels per second for
// both matrices and both component orders. Each frame is converted in bands
// of about 256 KB of output, into a buffer that stays in cache, the way a
// run converts a frame before it writes each band; the 1080p random frame
// also in one call for the whole frame (its 6 MB of output go to memory).
// The contents, at every size:
//
//   random       random planes
//   pattern      colour bars, a grey ramp and flat boxes, drawn here
//   testsrc2     a frame of ffmpeg's testsrc2 pattern, where ffmpeg runs
//
// and at 1080p the worst cases of the halfway corrections:
//
//   halves       every pixel's G on a half (the matrix's own halves)
//   flat_halves  flat areas, each of one colour whose G lies on a half and
//                rounds down
//   flat16_halves  the same in areas of 16 x 16 pixels
//   rb_halves    every pixel's R or B of the default matrix on a half
//
// Where libyuv is installed, its I420ToRGB24 converts the same frames, once
// with every path it has and once with AVX2 and above masked off, for
// comparison only: it has one matrix and one order, and rounds approximately.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if YUVRGB_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>
#endif

#include "convert/convert.h"
#include "convert/pixel.h"

namespace {

// The sizes of the bands rows: QCIF, CIF, PAL, 720p, a laptop screen, a
// width two short of 1080p (no multiple of any step), 1080p and 4K.
constexpr int sizes[][2] = {{176, 144},   {352, 288},   {720, 576},   {1280, 720},
                            {1366, 768},  {1918, 1080}, {1920, 1080}, {3840, 2160}};

struct Frame {
    int width = 1920, height = 1080;
    std::vector<uint8_t> y = std::vector<uint8_t>(luma_size()), u = std::vector<uint8_t>(chroma_size()),
                         v = std::vector<uint8_t>(chroma_size());
    size_t luma_size() const { return static_cast<size_t>(width) * height; }
    size_t chroma_size() const { return luma_size() / 4; }
    YuvPlanes planes() const { return YuvPlanes{y.data(), u.data(), v.data(), width, height, width / 2, height / 2}; }
};

Frame empty_frame(int width, int height) { return Frame{width, height}; }

struct Triple {
    uint8_t y, u, v;
};

// Fills the 2x2 block (i, j) with one triple.
void set_block(Frame& f, int i, int j, Triple t) {
    for (int r = 2 * i; r < 2 * i + 2; ++r) std::fill_n(f.y.begin() + static_cast<size_t>(r) * f.width + 2 * j, 2, t.y);
    f.u[static_cast<size_t>(i) * (f.width / 2) + j] = t.u;
    f.v[static_cast<size_t>(i) * (f.width / 2) + j] = t.v;
}

void fill_rectangle(Frame& f, int top, int left, int rows, int columns, Triple t) {
    for (int i = top / 2; i < (top + rows) / 2; ++i) {
        for (int j = left / 2; j < (left + columns) / 2; ++j) set_block(f, i, j, t);
    }
}

Frame random_frame(int width, int height) {
    Frame f = empty_frame(width, height);
    std::mt19937 generator(1);
    for (auto* plane : {&f.y, &f.u, &f.v}) {
        for (uint8_t& b : *plane) b = static_cast<uint8_t>(generator() >> 24);
    }
    return f;
}

// 75% colour bars over two thirds of the height, below them a grey ramp and
// a row of black, white and grey boxes: flat areas of few colours.
Frame pattern_frame(int width, int height) {
    Frame f = empty_frame(width, height);
    const Triple bars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                           {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};
    const int bar_width = width / 7 / 2 * 2, bar_rows = height * 2 / 3 / 2 * 2;
    for (int b = 0; b < 7; ++b) fill_rectangle(f, 0, b * bar_width, bar_rows, b == 6 ? width - 6 * bar_width : bar_width, bars[b]);
    const int ramp_rows = (height - bar_rows) / 2 / 2 * 2;
    for (int c = 0; c < width; c += 2) {
        fill_rectangle(f, bar_rows, c, ramp_rows, 2, Triple{static_cast<uint8_t>(16 + 219 * c / width), 128, 128});
    }
    const Triple boxes[] = {{16, 128, 128}, {235, 128, 128}, {126, 128, 128}, {16, 128, 128}};
    for (int b = 0; b < 4; ++b) {
        fill_rectangle(f, bar_rows + ramp_rows, b * width / 4, height - bar_rows - ramp_rows, width / 4, boxes[b]);
    }
    return f;
}

// A frame of ffmpeg's testsrc2, or an empty one where ffmpeg does not run.
Frame testsrc2_frame(int width, int height, bool* made) {
    Frame f = empty_frame(width, height);
    *made = false;
    const std::string command = "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo - 2>/dev/null";
    FILE* ffmpeg = popen(command.c_str(), "r");
    if (ffmpeg == nullptr) return f;
    *made = std::fread(f.y.data(), 1, f.luma_size(), ffmpeg) == f.luma_size() &&
            std::fread(f.u.data(), 1, f.chroma_size(), ffmpeg) == f.chroma_size() &&
            std::fread(f.v.data(), 1, f.chroma_size(), ffmpeg) == f.chroma_size();
    *made = pclose(ffmpeg) == 0 && *made;
    return f;
}

// 1000 times a component of the default matrix, before rounding, is
// 1164 (Y - 16) + a (V - 128) + b (U - 128); of the studio matrix
// 1000 Y + a (V - 128) + b (U - 128). On a half where that is 500 modulo
// 1000.
bool on_half(int luma_scale, int luma_offset, int a, int b, Triple t) {
    const int n = luma_scale * (t.y - luma_offset) + a * (t.v - 128) + b * (t.u - 128);
    return ((n % 1000) + 1000) % 1000 == 500;
}

bool green_on_half(bool studio, Triple t) {
    return studio ? on_half(1000, 0, -698, -336, t) : on_half(1164, 16, -813, -392, t);
}

// Whether the doubles round this triple's G, on a half, down: 1000 G + 500
// is then a multiple of 1000, and their quotient G rounded up.
bool green_rounds_down(bool studio, Triple t) {
    uint8_t r, g, b;
    (studio ? yuv_to_rgb_studio : yuv_to_rgb_full)(t.y, t.u, t.v, &r, &g, &b);
    const int n = studio ? 1000 * t.y - 698 * (t.v - 128) - 336 * (t.u - 128)
                         : 1164 * (t.y - 16) - 813 * (t.v - 128) - 392 * (t.u - 128);
    const int up = (n + 500) / 1000;
    return up > 0 && up <= 255 && g + 1 == up;
}

std::vector<Triple> triples_where(bool (*keep)(bool, Triple), bool studio) {
    std::vector<Triple> found;
    for (int y = 0; y < 256; ++y) {
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < 256; ++v) {
                const Triple t{static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v)};
                if (keep(studio, t)) found.push_back(t);
            }
        }
    }
    return found;
}

Frame blocks_of(const std::vector<Triple>& triples) {
    Frame f;
    const int width = f.width, height = f.height;
    std::mt19937 generator(2);
    for (int i = 0; i < height / 2; ++i) {
        for (int j = 0; j < width / 2; ++j) set_block(f, i, j, triples[generator() % triples.size()]);
    }
    return f;
}

Frame halves_frame(bool studio) { return blocks_of(triples_where(green_on_half, studio)); }

std::vector<Triple> halves_rounded_down(bool studio) {
    return triples_where([](bool s, Triple t) { return green_on_half(s, t) && green_rounds_down(s, t); }, studio);
}

// An 8 x 8 grid of flat areas.
Frame flat_halves_frame(bool studio) {
    const std::vector<Triple> triples = halves_rounded_down(studio);
    Frame f;
    const int width = f.width, height = f.height;
    std::mt19937 generator(3);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            fill_rectangle(f, i * height / 8 / 2 * 2, j * width / 8, height / 8 / 2 * 2 + 2, width / 8,
                           triples[generator() % triples.size()]);
        }
    }
    return f;
}

// Flat 16 x 16 areas, as on a test card or text on a plain background: a
// step of the widest path spans four.
Frame small_flat_halves_frame(bool studio) {
    const std::vector<Triple> triples = halves_rounded_down(studio);
    Frame f;
    std::mt19937 generator(4);
    for (int top = 0; top < f.height; top += 16) {
        for (int left = 0; left < f.width; left += 16) {
            fill_rectangle(f, top, left, std::min(16, f.height - top), 16, triples[generator() % triples.size()]);
        }
    }
    return f;
}

Frame rb_halves_frame() {
    return blocks_of(triples_where(
        [](bool, Triple t) { return on_half(1164, 16, 1596, 0, t) || on_half(1164, 16, 0, 2017, t); }, false));
}

struct Content {
    std::string name;
    Frame full, studio;  // the frame for each matrix (the same for most contents)
};

// The contents at one size: random, pattern and, where ffmpeg runs, testsrc2.
std::vector<Content> contents(int width, int height) {
    std::vector<Content> all;
    const auto same = [&](const std::string& name, Frame f) { all.push_back(Content{name, f, f}); };
    same("random", random_frame(width, height));
    same("pattern", pattern_frame(width, height));
    bool made = false;
    Frame testsrc2 = testsrc2_frame(width, height, &made);
    if (made) {
        same("testsrc2", testsrc2);
    } else {
        std::fprintf(stderr, "ffmpeg did not make a %dx%d testsrc2 frame: its rows are left out\n", width, height);
    }
    return all;
}

// The halfway cases, at 1080p.
std::vector<Content> halves_contents() {
    return {Content{"halves", halves_frame(false), halves_frame(true)},
            Content{"flat_halves", flat_halves_frame(false), flat_halves_frame(true)},
            Content{"flat16_halves", small_flat_halves_frame(false), small_flat_halves_frame(true)},
            Content{"rb_halves", rb_halves_frame(), rb_halves_frame()}};
}

// Rows of about 256 KB of output, an even number (so that each band begins
// a chroma row), as a run converts them.
int band_rows(int width) { return std::max(2, (256 << 10) / (3 * width) / 2 * 2); }

// Reports the rate of the loop in pixels per second.
void count_pixels(benchmark::State& state, const Frame& f) {
    const auto pixels = static_cast<int64_t>(f.luma_size());
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

void convert(benchmark::State& state, const ConvertPath* path, const Frame* f, ConvertOptions options,
             int band_rows) {
    if (!path->cpu_has()) {
        state.SkipWithError((std::string("this CPU has no ") + path->cpu_feature).c_str());
        return;
    }
    const int width = f->width, height = f->height;
    std::vector<uint8_t> rgb(3 * size_t(width) * band_rows);
    const YuvPlanes planes = f->planes();
    for (auto _ : state) {
        for (int first = 0; first < height; first += band_rows) {
            convert_rows(*path, planes, first, std::min(band_rows, height - first), options, rgb.data(), 3 * width);
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        }
    }
    count_pixels(state, *f);
}

#if YUVRGB_LIBYUV
// libyuv's CPU flags for its run: all it detects, or those below AVX2.
constexpr int libyuv_every_path = -1;
constexpr int libyuv_below_avx2 =
    ~(libyuv::kCpuHasAVX2 | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL | libyuv::kCpuHasAVX512VNNI |
      libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 | libyuv::kCpuHasAVX512VBITALG |
      libyuv::kCpuHasAVX512VPOPCNTDQ);

void convert_libyuv(benchmark::State& state, const Frame* f, int cpu_flags, int band_rows) {
    const int width = f->width, height = f->height;
    std::vector<uint8_t> rgb(3 * size_t(width) * band_rows);
    libyuv::MaskCpuFlags(cpu_flags);
    for (auto _ : state) {
        for (int first = 0; first < height; first += band_rows) {
            const size_t chroma = size_t(width / 2) * (first / 2);
            libyuv::I420ToRGB24(f->y.data() + size_t(width) * first, width, f->u.data() + chroma, width / 2,
                                f->v.data() + chroma, width / 2, rgb.data(), 3 * width, width,
                                std::min(band_rows, height - first));
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        }
    }
    libyuv::MaskCpuFlags(libyuv_every_path);
    count_pixels(state, *f);
}
#endif

// Names: convert_1080p/CONTENT/VARIANT/PATH and convert_WxH_bands/..., and
// .../CONTENT/libyuv_i420_to_rgb24/libyuv[_no_avx2].
void register_content(const Content& c, int band_rows, const std::string& prefix) {
    const struct {
        ConvertOptions options;
        const char* name;
    } variants[] = {{{false, false}, "full_rgb"}, {{false, true}, "full_bgr"}, {{true, false}, "studio_rgb"},
                    {{true, true}, "studio_bgr"}};
    for (const auto& v : variants) {
        const Frame* f = v.options.studio_range ? &c.studio : &c.full;
        for (const ConvertPath& p : convert_paths()) {
            benchmark::RegisterBenchmark((prefix + c.name + "/" + v.name + "/" + p.name).c_str(), convert, &p, f,
                                         v.options, band_rows)
                ->Unit(benchmark::kMillisecond);
        }
    }
#if YUVRGB_LIBYUV
    for (const auto& [flags, name] :
         {std::pair{libyuv_every_path, "libyuv"}, std::pair{libyuv_below_avx2, "libyuv_no_avx2"}}) {
        benchmark::RegisterBenchmark((prefix + c.name + "/libyuv_i420_to_rgb24/" + name).c_str(), convert_libyuv,
                                     &c.full, flags, band_rows)
            ->Unit(benchmark::kMillisecond);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks keep pointers to the frames, which live as long as the program.
    static std::vector<std::vector<Content>> all;
    all.reserve(std::size(sizes));
    for (const auto& [width, height] : sizes) {
        const bool hd = width == 1920 && height == 1080;
        std::vector<Content> at_size = contents(width, height);
        if (hd) {
            for (Content& c : halves_contents()) at_size.push_back(std::move(c));
        }
        const std::vector<Content>& kept = all.emplace_back(std::move(at_size));
        if (hd) register_content(kept.front(), height, "convert_1080p/");
        const std::string prefix = "convert_" + std::to_string(width) + "x" + std::to_string(height) + "_bands/";
        for (const Content& c : kept) register_content(c, band_rows(width), prefix);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
