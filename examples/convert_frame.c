/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * libyuvrgb example: converts one frame laid out as a video decoder hands it
 * over, each plane's rows padded to 64 bytes, into raw RGB24.
 *
 *   convert_frame OUTPUT [PREFIX]
 *
 * writes the 99x61 frame to OUTPUT, top row first, rows of 3 x 99 bytes;
 * with PREFIX also its three planes without the padding, as PREFIX.y,
 * PREFIX.u and PREFIX.v, which
 *
 *   yuvrgb -i PREFIX -o OUTPUT -w 99 -h 61 -noflip
 *
 * converts into the very same bytes.
 */
#include <stdio.h>
#include <stdlib.h>

#include <yuvrgb.h>

enum { width = 99, height = 61, chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2 };

/* Decoders align their rows; 64 bytes suits every vector unit. */
static ptrdiff_t padded(int row_bytes) { return (row_bytes + 63) / 64 * 64; }

/* A plane of rows `stride` bytes apart, filled with a pattern of (x, y). */
static uint8_t *make_plane(int w, int h, ptrdiff_t stride, int a, int b) {
    uint8_t *plane = malloc((size_t)(stride * h));
    int x, y;
    if (plane == NULL) return NULL;
    for (y = 0; y < h; ++y) {
        for (x = 0; x < w; ++x) plane[y * stride + x] = (uint8_t)(a * x + b * y);
    }
    return plane;
}

/* Writes the rows of a plane, without their padding. */
static int write_rows(const char *name, const uint8_t *plane, int w, int h, ptrdiff_t stride) {
    FILE *file = fopen(name, "wb");
    int y, ok = file != NULL;
    for (y = 0; ok && y < h; ++y) ok = fwrite(plane + y * stride, 1, (size_t)w, file) == (size_t)w;
    if (file != NULL && fclose(file) != 0) ok = 0;
    if (!ok) fprintf(stderr, "cannot write %s\n", name);
    return ok;
}

static int write_planes(const char *prefix, const uint8_t *y, const uint8_t *u, const uint8_t *v) {
    const char *extensions[] = {"y", "u", "v"};
    const uint8_t *planes[] = {y, u, v};
    int i, ok = 1;
    for (i = 0; ok && i < 3; ++i) {
        char name[4096];
        const int w = i == 0 ? width : chroma_width, h = i == 0 ? height : chroma_height;
        if (snprintf(name, sizeof name, "%s.%s", prefix, extensions[i]) >= (int)sizeof name) return 0;
        ok = write_rows(name, planes[i], w, h, padded(w));
    }
    return ok;
}

int main(int argc, char **argv) {
    uint8_t *y = make_plane(width, height, padded(width), 3, 2);
    uint8_t *u = make_plane(chroma_width, chroma_height, padded(chroma_width), 5, 1);
    uint8_t *v = make_plane(chroma_width, chroma_height, padded(chroma_width), 1, 7);
    uint8_t *rgb = malloc(3 * width * height);
    int result, ok;
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s OUTPUT [PREFIX]\n", argv[0]);
        return 1;
    }
    if (y == NULL || u == NULL || v == NULL || rgb == NULL) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    /* The planes with their padded strides; the RGB rows tight, top row first.
     * (rgb + (height - 1) * 3 * width with a stride of -3 * width would store
     * them bottom row first, as a BMP or an AVI file holds them.) */
    result = yuvrgb_convert_frame(y, padded(width), u, padded(chroma_width), v, padded(chroma_width), width, height,
                                  0, rgb, 3 * width);
    if (result != YUVRGB_OK) {
        fprintf(stderr, "yuvrgb_convert_frame: %s\n", yuvrgb_error_text(result));
        return 1;
    }
    printf("libyuvrgb %s converted a %dx%d frame on the %s path\n", yuvrgb_version(), width, height,
           yuvrgb_conversion_path());
    ok = write_rows(argv[1], rgb, 3 * width, height, 3 * width);
    if (ok && argc == 3) ok = write_planes(argv[2], y, u, v);
    free(y);
    free(u);
    free(v);
    free(rgb);
    return ok ? 0 : 1;
}
