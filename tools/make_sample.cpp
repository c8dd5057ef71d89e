// SPDX-License-Identifier: BSD-2-Clause
// Writes a short YUV 4:2:0 clip, prefix.y/.u/.v, whose pictures show at a
// glance whether a conversion kept them upright and in true colours:
//   top quarter     the letters R, G, B in red, green and blue on black, at the left;
//   middle half     the eight colour bars at 75%, with a white square that
//                   moves from frame to frame, so that every frame differs;
//   bottom quarter  a grey ramp from black at the left to white at the right.
// Upside down, the letters stand on their heads at the bottom; with red and
// blue exchanged, the R is blue and the B red.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct Yuv {
    int y, u, v;
};

// BT.601 studio-range values of white, yellow, cyan, green, magenta, red, blue, black at 75%.
static const Yuv bars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                            {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
static const Yuv white = {235, 128, 128};
static const Yuv black = bars[7];

// The letters R, G, B, 5 x 7 cells each, and the bar colour of each.
static const char* const letters[3][7] = {
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."},
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}};
static const Yuv letter_colours[3] = {bars[5], bars[3], bars[6]};

struct Layout {
    int width, height;
    int cell;           // side of one letter cell in pixels; even, so that chroma blocks stay whole
    int square_side;    // of the moving square
};

static Layout layout_of(int width, int height) {
    const int cell = height / 4 / 9;  // seven rows of letter cells and a margin row above and below
    return {width, height, cell >= 2 ? cell & ~1 : 1, height / 4};
}

// The colour of pixel (r, c) of the label strip: a letter or black.
static Yuv label_pixel(const Layout& l, int r, int c) {
    const int row = r / l.cell - 1, column = c / l.cell - 2;  // a margin of one cell above, two at the left
    if (row < 0 || row >= 7 || column < 0) return black;
    const int letter = column / 6, x = column % 6;  // five cells and a gap
    if (letter >= 3 || x == 5 || letters[letter][row][x] != '#') return black;
    return letter_colours[letter];
}

static Yuv pixel_of(const Layout& l, int frame, int r, int c) {
    if (r < l.height / 4) return label_pixel(l, r, c);
    if (r >= l.height - l.height / 4) return {16 + 219 * c / (l.width - 1), 128, 128};
    const int left = (frame * 8) % (l.width - l.square_side + 1), top = l.height / 2 - l.square_side / 2;
    const bool square = r >= top && r < top + l.square_side && c >= left && c < left + l.square_side;
    return square ? white : bars[c * 8 / l.width];
}

static bool write_all(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "ab");
    const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f != nullptr && std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        std::printf("usage: %s prefix width height frames\n", argv[0]);
        return 1;
    }
    const std::string prefix = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    if (width < 2 || height < 2 || width % 2 || height % 2 || frames < 0) {
        std::printf("width and height must be even and at least 2\n");
        return 1;
    }
    for (const char* ext : {".y", ".u", ".v"}) std::remove((prefix + ext).c_str());
    const Layout l = layout_of(width, height);
    const int cw = width / 2, ch = height / 2;
    for (int k = 0; k < frames; ++k) {
        std::vector<unsigned char> y(size_t(width) * height), u(size_t(cw) * ch), v(size_t(cw) * ch);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const Yuv p = pixel_of(l, k, r, c);
                y[size_t(r) * width + c] = static_cast<unsigned char>(p.y);
                // Each 2x2 block takes the chroma of its top-left pixel.
                if (r % 2 == 0 && c % 2 == 0) {
                    u[size_t(r / 2) * cw + c / 2] = static_cast<unsigned char>(p.u);
                    v[size_t(r / 2) * cw + c / 2] = static_cast<unsigned char>(p.v);
                }
            }
        }
        if (!write_all(prefix + ".y", y) || !write_all(prefix + ".u", u) || !write_all(prefix + ".v", v)) {
            std::printf("could not write %s.y/.u/.v\n", prefix.c_str());
            return 1;
        }
    }
    return 0;
}
