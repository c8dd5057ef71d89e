#include "run/run.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "avi/avi_writer.h"
#include "common/fail.h"
#include "common/file_io.h"
#include "common/frame_geometry.h"
#include "convert/convert.h"
#include "convert/flip.h"
#include "run/plane_files.h"

OutputMode output_mode_of(const char* output_name) {
    return std::strstr(output_name, ".avi") != nullptr || std::strstr(output_name, ".AVI") != nullptr
               ? OutputMode::avi
               : OutputMode::raw;
}

namespace {

struct FrameBuffers {
    uint8_t* rgb = nullptr;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
};

struct PlaneSet {
    std::FILE* y = nullptr;
    std::FILE* u = nullptr;
    std::FILE* v = nullptr;
};

// A request for 0 bytes counts as granted.
uint8_t* allocate(int32_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1)); }

FrameBuffers allocate_buffers(const FrameGeometry& g) {
    FrameBuffers b;
    b.rgb = allocate(g.rgb_bytes);
    b.y = allocate(g.luma_bytes);
    b.u = allocate(g.chroma_bytes);
    b.v = allocate(g.chroma_bytes);
    if (b.rgb == nullptr || b.y == nullptr || b.u == nullptr || b.v == nullptr) fail("Memory allocation failed.\n");
    return b;
}

PlaneSet open_planes(const char* prefix) {
    PlaneSet p;
    if ((p.y = open_plane_file(prefix, "y")) == nullptr) std::exit(1);
    if ((p.u = open_plane_file(prefix, "u")) == nullptr) std::exit(1);
    if ((p.v = open_plane_file(prefix, "v")) == nullptr) std::exit(1);
    return p;
}

// Writing over an input would destroy it while it is being read.
void refuse_output_over_input(const char* output_name, const PlaneSet& planes) {
    FileIdentity output;
    if (!identity_of_path(output_name, &output)) return;
    for (std::FILE* plane : {planes.y, planes.u, planes.v}) {
        FileIdentity input;
        if (identity_of_file(plane, &input) && same_file(input, output)) {
            fail("Error. Output file is one of the input files.\n");
        }
    }
}

bool read_block(std::FILE* file, uint8_t* buffer, int32_t bytes) {
    return std::fread(buffer, 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
}

bool read_planes(const PlaneSet& p, const FrameGeometry& g, const FrameBuffers& b) {
    return read_block(p.y, b.y, g.luma_bytes) && read_block(p.u, b.u, g.chroma_bytes) &&
           read_block(p.v, b.v, g.chroma_bytes);
}

// Raw output: frames back to back, no header.
std::FILE* open_raw_output(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) fail("Error. Output file could not be opened.\n");
    return file;
}

void write_raw_frame(std::FILE* file, const uint8_t* rgb, int32_t bytes) {
    if (std::fwrite(rgb, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) {
        fail("Error. fwrite failed.\n");
    }
}

// A full disk may only show when the last buffered bytes reach it.
void close_raw_output(std::FILE* file) {
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed) fail("Error. fwrite failed.\n");
}

}  // namespace

int run_conversion(const RunOptions& options) {
    const OutputMode mode = output_mode_of(options.output_name);
    const FrameGeometry g = frame_geometry(options.width, options.height);
    const FrameBuffers buffers = allocate_buffers(g);
    const PlaneSet planes = open_planes(options.input_prefix);
    const int64_t frames = count_frames(planes.y, planes.u, planes.v, g.luma_bytes);
    if (frames < 0) fail("Input file lengths are inconsistent.\n");

    refuse_output_over_input(options.output_name, planes);
    std::FILE* raw = nullptr;
    AviWriter avi;
    if (mode == OutputMode::avi) {
        avi = avi_open(options.output_name, g, options.video_rate, options.video_scale, frames);
    } else {
        raw = open_raw_output(options.output_name);
    }

    const ConvertOptions convert{options.studio_range, options.bgr_order};
    for (int64_t k = 0; k < frames && read_planes(planes, g, buffers); ++k) {
        convert_frame(buffers.y, buffers.u, buffers.v, g.width, g.height, convert, buffers.rgb);
        if (options.flip) flip_rows(buffers.rgb, 3 * static_cast<size_t>(g.width), static_cast<size_t>(g.height));
        if (mode == OutputMode::avi) {
            avi_write_frame(avi, k, buffers.rgb);
        } else {
            write_raw_frame(raw, buffers.rgb, g.rgb_bytes);
        }
        std::printf("Frame %" PRId64 " / %" PRId64 "\n", k + 1, frames);
    }

    if (mode == OutputMode::avi) {
        avi_close(avi);
    } else {
        close_raw_output(raw);
    }
    std::fclose(planes.y);
    std::fclose(planes.u);
    std::fclose(planes.v);
    std::free(buffers.y);
    std::free(buffers.u);
    std::free(buffers.v);
    std::free(buffers.rgb);
    return 0;
}
