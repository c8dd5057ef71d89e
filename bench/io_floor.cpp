// SPDX-License-Identifier: BSD-2-Clause
// The I/O floor of a conversion run: reads the three planes of every frame
// and writes as many bytes per frame as an RGB24 frame has, converting
// nothing. The whole-run benchmark measures the converter against it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::printf("usage: %s prefix width height output\n", argv[0]);
        return 1;
    }
    const size_t width = std::strtoul(argv[2], nullptr, 10), height = std::strtoul(argv[3], nullptr, 10);
    const size_t luma = width * height, chroma = luma / 4;
    std::FILE* planes[3];
    const char* extensions[3] = {".y", ".u", ".v"};
    for (int p = 0; p < 3; ++p) {
        planes[p] = std::fopen((std::string(argv[1]) + extensions[p]).c_str(), "rb");
        if (planes[p] == nullptr) {
            std::printf("cannot open %s%s\n", argv[1], extensions[p]);
            return 1;
        }
        std::setvbuf(planes[p], nullptr, _IONBF, 0);
    }
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::printf("cannot open %s\n", argv[4]);
        return 1;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::vector<unsigned char> y(luma), u(chroma), v(chroma), rgb(3 * luma);
    while (std::fread(y.data(), 1, luma, planes[0]) == luma && std::fread(u.data(), 1, chroma, planes[1]) == chroma &&
           std::fread(v.data(), 1, chroma, planes[2]) == chroma) {
        if (std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size()) {
            std::printf("write failed\n");
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
