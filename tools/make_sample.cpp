// Writes a short YUV 4:2:0 clip, prefix.y/.u/.v: the eight colour bars at 75%
// with a white square that moves from frame to frame, so that every frame differs.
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
    const int cw = width / 2, ch = height / 2, side = height / 4;
    for (int k = 0; k < frames; ++k) {
        std::vector<unsigned char> y(size_t(width) * height), u(size_t(cw) * ch), v(size_t(cw) * ch);
        const int left = (k * 8) % (width - side + 1), top = height / 2 - side / 2;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const bool square = r >= top && r < top + side && c >= left && c < left + side;
                const Yuv& p = square ? bars[0] : bars[c * 8 / width];
                y[size_t(r) * width + c] = static_cast<unsigned char>(square ? 235 : p.y);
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
