/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * libyuvrgb from C, as an outside program uses it (C99, nothing but the
 * installed header): yuvrgb_convert_frame against a model of the colour
 * arithmetic, written here again in C, on random frames of even and odd
 * sizes with tight, padded and negative strides, both matrices and both
 * orders, on every path this CPU has; the bad arguments, each with its code
 * and nothing written; the path setting and its environment variable.
 *
 * The AVI writer's arguments and failures, each with its code, and its file
 * byte for byte the program's for the same frames read from a pipe (where
 * the build can run the program: YUVRGB_PROGRAM names it).
 *
 * library_test EXPECTED FOLDER: EXPECTED is the path the process starts on
 * (as YUVRGB_PATH in the test's environment chooses it), "best" for whatever
 * this CPU does best, or "none" where YUVRGB_PATH names no path it can take;
 * the writer's files go into FOLDER, which holds nothing else.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "yuvrgb.h"

static int faults = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        ++faults;
        if (faults <= 20) fprintf(stderr, "FAILED: %s\n", what);
    }
}

/* The reference's arithmetic: each product and sum rounded to double in the
 * order written (the build has no fused multiply-add), halves away from 0. */
static uint8_t round_and_clamp(double x) {
    const int n = (int)(x >= 0 ? x + 0.5 : x - 0.5);
    return (uint8_t)(n < 0 ? 0 : n > 255 ? 255 : n);
}

static void model_pixel(int y, int u, int v, unsigned flags, uint8_t *out) {
    double r, g, b;
    if (flags & YUVRGB_STUDIO_RANGE) {
        const double dr = (v - 128) * 1.371;
        const double dg = (v - 128) * (-0.698) - (u - 128) * 0.336;
        const double db = (u - 128) * 1.732;
        r = y + dr;
        g = y + dg;
        b = y + db;
    } else {
        const double yd = (y - 16) * 1.164;
        r = yd + (v - 128) * 1.596;
        g = (yd - (v - 128) * 0.813) - (u - 128) * 0.392;
        b = yd + (u - 128) * 2.017;
    }
    out[(flags & YUVRGB_BGR) ? 2 : 0] = round_and_clamp(r);
    out[1] = round_and_clamp(g);
    out[(flags & YUVRGB_BGR) ? 0 : 2] = round_and_clamp(b);
}

static void out_of_memory(void) {
    fprintf(stderr, "out of memory\n");
    exit(1);
}

static uint32_t random_state = 12345u;

static uint8_t random_byte(void) {
    random_state ^= random_state << 13;
    random_state ^= random_state >> 17;
    random_state ^= random_state << 5;
    return (uint8_t)(random_state >> 24);
}

/* One plane of `rows` rows of `row_bytes`, `stride` bytes apart, in a buffer
 * that ends exactly where its last row in memory ends, so that a sanitizer
 * build sees any read or write past it. `first` is row 0, where a negative
 * stride puts it at the top of the buffer. The bytes between rows are
 * random. */
typedef struct {
    uint8_t *buffer;
    size_t size;
    uint8_t *first;
    ptrdiff_t stride;
} Plane;

static Plane make_plane(int rows, int row_bytes, ptrdiff_t stride) {
    Plane p;
    const ptrdiff_t magnitude = stride < 0 ? -stride : stride;
    size_t i;
    p.size = (size_t)(magnitude * (rows - 1) + row_bytes);
    p.buffer = malloc(p.size);
    if (p.buffer == NULL) out_of_memory();
    for (i = 0; i < p.size; ++i) p.buffer[i] = random_byte();
    p.first = stride < 0 ? p.buffer + magnitude * (rows - 1) : p.buffer;
    p.stride = stride;
    return p;
}

static const uint8_t *row_of(const Plane *p, int r) { return p->first + r * p->stride; }

/* How the strides of one frame are laid out: each plane's stride is its
 * row plus `padding`, taken negative where `bottom_up`. */
typedef struct {
    const char *name;
    int padding;
    int bottom_up;
} Layout;

static const Layout layouts[] = {{"tight", 0, 0}, {"padded", 13, 0}, {"bottom up", 0, 1}, {"padded bottom up", 5, 1}};

static ptrdiff_t stride_of(const Layout *l, int row_bytes) {
    return (l->bottom_up ? -1 : 1) * (ptrdiff_t)(row_bytes + l->padding);
}

/* One frame converted on the current path and compared with the model: every
 * pixel, and the bytes between the RGB rows left as they were. */
static void check_frame(int width, int height, unsigned flags, const Layout *layout, const char *path) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    Plane y = make_plane(height, width, stride_of(layout, width));
    Plane u = make_plane(ch, cw, stride_of(layout, cw));
    Plane v = make_plane(ch, cw, stride_of(layout, cw));
    Plane rgb = make_plane(height, 3 * width, stride_of(layout, 3 * width));
    uint8_t *before = malloc(rgb.size);
    char what[200];
    int r, c, wrong = 0, result;
    if (before == NULL) out_of_memory();
    memcpy(before, rgb.buffer, rgb.size);
    result = yuvrgb_convert_frame(y.first, y.stride, u.first, u.stride, v.first, v.stride, width, height, flags,
                                  rgb.first, rgb.stride);
    sprintf(what, "%s path, %dx%d, flags %u, %s strides", path, width, height, flags, layout->name);
    check(result == YUVRGB_OK, what);
    for (r = 0; r < height; ++r) {
        const uint8_t *out = row_of(&rgb, r);
        for (c = 0; c < width; ++c) {
            uint8_t expected[3];
            model_pixel(row_of(&y, r)[c], row_of(&u, r / 2)[c / 2], row_of(&v, r / 2)[c / 2], flags, expected);
            wrong += memcmp(out + 3 * c, expected, 3) != 0;
        }
        /* The padding after this row in memory (none after the last). */
        if (layout->padding > 0 && out + 3 * width < rgb.buffer + rgb.size) {
            wrong += memcmp(out + 3 * width, before + (out + 3 * width - rgb.buffer), (size_t)layout->padding) != 0;
        }
    }
    check(wrong == 0, what);
    free(before);
    free(y.buffer);
    free(u.buffer);
    free(v.buffer);
    free(rgb.buffer);
}

static const char *const path_names[] = {"reference", "sse2", "sse41", "avx2", "avx512", "neon"};
enum { path_count = sizeof path_names / sizeof path_names[0] };

/* Sizes around the vector steps (16 to 64 pixels) and odd in either side. */
static const int sizes[][2] = {{1, 1}, {2, 2}, {1, 6}, {7, 1}, {3, 3}, {4, 5},  {16, 2},
                               {17, 9}, {31, 4}, {64, 6}, {65, 7}, {96, 3}, {129, 5}, {250, 11}};

static void check_every_path(void) {
    int p, s, l, taken = 0;
    unsigned flags;
    for (p = 0; p < path_count; ++p) {
        if (yuvrgb_choose_path(path_names[p]) != YUVRGB_OK) continue;
        ++taken;
        check(strcmp(yuvrgb_conversion_path(), path_names[p]) == 0, "the chosen path is the one named");
        for (s = 0; s < (int)(sizeof sizes / sizeof sizes[0]); ++s) {
            for (flags = 0; flags < 4; ++flags) {
                for (l = 0; l < (int)(sizeof layouts / sizeof layouts[0]); ++l) {
                    check_frame(sizes[s][0], sizes[s][1], flags, &layouts[l], path_names[p]);
                }
            }
        }
    }
    printf("%d paths of %d taken on this CPU\n", taken, (int)path_count);
    check(taken >= 1, "the reference path at least is taken");
}

/* A valid call that each case below spoils in one argument. */
typedef struct {
    const uint8_t *y, *u, *v;
    ptrdiff_t y_stride, u_stride, v_stride;
    int width, height;
    unsigned flags;
    uint8_t *rgb;
    ptrdiff_t rgb_stride;
} Call;

static uint8_t y_plane[64], u_plane[16], v_plane[16], rgb_plane[3 * 64];

static Call valid_call(void) {
    Call c = {y_plane, u_plane, v_plane, 8, 4, 4, 8, 8, 0, rgb_plane, 24};
    return c;
}

static void check_bad_arguments(void) {
    static const struct {
        const char *name;
        int expected;
    } cases[] = {
        {"null y", YUVRGB_ERROR_NULL_POINTER},
        {"null u", YUVRGB_ERROR_NULL_POINTER},
        {"null v", YUVRGB_ERROR_NULL_POINTER},
        {"null rgb", YUVRGB_ERROR_NULL_POINTER},
        {"width 0", YUVRGB_ERROR_SIZE},
        {"height -1", YUVRGB_ERROR_SIZE},
        {"3 x width x height beyond 2^31 - 1", YUVRGB_ERROR_SIZE},
        {"y stride shorter than its row", YUVRGB_ERROR_STRIDE},
        {"negative u stride shorter than its row", YUVRGB_ERROR_STRIDE},
        {"v stride 0", YUVRGB_ERROR_STRIDE},
        {"rgb stride shorter than its row", YUVRGB_ERROR_STRIDE},
        {"rgb stride PTRDIFF_MIN", YUVRGB_ERROR_STRIDE},
        {"a stride whose rows leave the address space", YUVRGB_ERROR_STRIDE},
        {"flag bit 4", YUVRGB_ERROR_FLAGS},
        {"flag bit 31", YUVRGB_ERROR_FLAGS},
    };
    int i;
    for (i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        Call c = valid_call();
        uint8_t guard[sizeof rgb_plane];
        int result;
        switch (i) {
        case 0: c.y = NULL; break;
        case 1: c.u = NULL; break;
        case 2: c.v = NULL; break;
        case 3: c.rgb = NULL; break;
        case 4: c.width = 0; break;
        case 5: c.height = -1; break;
        case 6: c.width = 30000; c.height = 30000; break;
        case 7: c.y_stride = 7; break;
        case 8: c.u_stride = -3; break;
        case 9: c.v_stride = 0; break;
        case 10: c.rgb_stride = 23; break;
        case 11: c.rgb_stride = PTRDIFF_MIN; break;
        case 12: c.y_stride = PTRDIFF_MAX / 4; break;
        case 13: c.flags = 4u; break;
        case 14: c.flags = 0x80000000u | YUVRGB_BGR; break;
        }
        memset(rgb_plane, 0xa5, sizeof rgb_plane);
        memcpy(guard, rgb_plane, sizeof rgb_plane);
        result = yuvrgb_convert_frame(c.y, c.y_stride, c.u, c.u_stride, c.v, c.v_stride, c.width, c.height, c.flags,
                                      c.rgb, c.rgb_stride);
        if (result != cases[i].expected) {
            fprintf(stderr, "%s: returned %d, not %d\n", cases[i].name, result, cases[i].expected);
        }
        check(result == cases[i].expected, cases[i].name);
        check(memcmp(guard, rgb_plane, sizeof rgb_plane) == 0, "a refused call writes nothing");
    }
    {
        Call c = valid_call();
        check(yuvrgb_convert_frame(c.y, c.y_stride, c.u, c.u_stride, c.v, c.v_stride, c.width, c.height, c.flags,
                                   c.rgb, c.rgb_stride) == YUVRGB_OK,
              "the valid call the cases start from succeeds");
    }
}

/* A refused choice leaves the path as it was; null and "" choose the best. */
static void check_path_choice(void) {
    const char *before;
    check(yuvrgb_choose_path(NULL) == YUVRGB_OK, "null chooses the best path");
    before = yuvrgb_conversion_path();
    check(before != NULL, "a path is set after a choice");
    check(yuvrgb_choose_path("nonesuch") == YUVRGB_ERROR_PATH, "an unknown name is refused");
    check(yuvrgb_choose_path("Reference") == YUVRGB_ERROR_PATH, "names are matched exactly");
    check(yuvrgb_conversion_path() == before, "a refused choice leaves the path as it was");
    check(yuvrgb_choose_path("reference") == YUVRGB_OK, "the reference path is on every CPU");
    check(yuvrgb_choose_path("") == YUVRGB_OK && yuvrgb_conversion_path() == before, "\"\" chooses the best path");
}

/* The process starts on the path its environment names, or on none. */
static void check_first_path(const char *expected) {
    const char *first = yuvrgb_conversion_path();
    uint8_t rgb[3 * 4], guard[sizeof rgb];
    const uint8_t y[4] = {16, 235, 16, 235}, chroma[1] = {128};
    int result;
    memset(rgb, 0x5a, sizeof rgb);
    memcpy(guard, rgb, sizeof rgb);
    result = yuvrgb_convert_frame(y, 2, chroma, 1, chroma, 1, 2, 2, 0, rgb, 6);
    if (strcmp(expected, "none") == 0) {
        check(first == NULL, "YUVRGB_PATH naming no path leaves the process without one");
        check(result == YUVRGB_ERROR_PATH, "without a path every conversion fails");
        check(memcmp(rgb, guard, sizeof rgb) == 0, "a conversion without a path writes nothing");
    } else {
        check(first != NULL && (strcmp(expected, "best") == 0 || strcmp(first, expected) == 0),
              "the process starts on the path YUVRGB_PATH names");
        check(result == YUVRGB_OK && rgb[0] == 0 && rgb[3] == 255, "the first conversion takes that path");
    }
    printf("the process started on the path %s\n", first != NULL ? first : "(none)");
}

static void check_texts(void) {
    static const int codes[] = {YUVRGB_OK,         YUVRGB_ERROR_NULL_POINTER, YUVRGB_ERROR_SIZE,
                                YUVRGB_ERROR_STRIDE, YUVRGB_ERROR_FLAGS,       YUVRGB_ERROR_PATH,
                                YUVRGB_ERROR_RATE,   YUVRGB_ERROR_MEMORY,      YUVRGB_ERROR_OPEN,
                                YUVRGB_ERROR_WRITE};
    char version[40];
    int i, j;
    for (i = 0; i < (int)(sizeof codes / sizeof codes[0]); ++i) {
        check(strcmp(yuvrgb_error_text(codes[i]), "unknown result code") != 0, "every code has its text");
        for (j = 0; j < i; ++j) {
            check(strcmp(yuvrgb_error_text(codes[i]), yuvrgb_error_text(codes[j])) != 0, "each code its own text");
        }
    }
    check(strcmp(yuvrgb_error_text(1), "unknown result code") == 0, "an unknown code is named so");
    sprintf(version, "%d.%d.%d", YUVRGB_VERSION_MAJOR, YUVRGB_VERSION_MINOR, YUVRGB_VERSION_PATCH);
    check(strcmp(yuvrgb_version(), version) == 0, "yuvrgb_version names the header's version");
}

static int file_exists(const char *name) {
    FILE *file = fopen(name, "rb");
    if (file != NULL) fclose(file);
    return file != NULL;
}

/* The AVI writer's bad arguments, each with its code, no writer and no file;
 * a file that cannot be created, with its reason; the frames' bad arguments,
 * which leave the file as it was. */
static void check_avi_writer(const char *folder) {
    static const struct {
        const char *name;
        int width, height;
        uint32_t rate, scale;
        int expected;
    } cases[] = {
        {"width 0", 0, 4, 25, 1, YUVRGB_ERROR_SIZE},
        {"height -2", 4, -2, 25, 1, YUVRGB_ERROR_SIZE},
        {"3 x width x height beyond 2^31 - 1", 40000, 20000, 25, 1, YUVRGB_ERROR_SIZE},
        {"a frame larger than an AVI part", 20000, 20000, 25, 1, YUVRGB_ERROR_SIZE},
        {"rate 0", 4, 4, 0, 1, YUVRGB_ERROR_RATE},
        {"scale 0", 4, 4, 25, 0, YUVRGB_ERROR_RATE},
    };
    char path[4096], missing[4200];
    yuvrgb_avi_writer *writer = NULL;
    uint8_t frame[3 * 5 * 3];
    int i, result;
    sprintf(path, "%s/refused.avi", folder);
    remove(path);
    for (i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        writer = (yuvrgb_avi_writer *)&writer; /* a value the open must overwrite */
        result = yuvrgb_avi_open(&writer, path, cases[i].width, cases[i].height, cases[i].rate, cases[i].scale);
        if (result != cases[i].expected) fprintf(stderr, "%s: %d, not %d\n", cases[i].name, result, cases[i].expected);
        check(result == cases[i].expected && writer == NULL, cases[i].name);
        check(!file_exists(path), "a refused open creates no file");
    }
    check(yuvrgb_avi_open(NULL, path, 4, 4, 25, 1) == YUVRGB_ERROR_NULL_POINTER, "no place for the writer");
    check(yuvrgb_avi_open(&writer, NULL, 4, 4, 25, 1) == YUVRGB_ERROR_NULL_POINTER && writer == NULL, "no path");
    check(!file_exists(path), "a refused open creates no file");

    sprintf(missing, "%s/no such folder/x.avi", folder);
    check(yuvrgb_avi_open(&writer, missing, 4, 4, 25, 1) == YUVRGB_ERROR_OPEN && writer != NULL,
          "a file that cannot be created fails the open");
    check(strstr(yuvrgb_avi_failure(writer), "no such folder/x.avi") != NULL, "the failure names the file");
    check(yuvrgb_avi_write_frame(writer, frame, 15) == YUVRGB_ERROR_OPEN, "a failed writer writes nothing");
    check(yuvrgb_avi_close(writer) == YUVRGB_ERROR_OPEN, "closing a failed writer gives its failure");
    check(yuvrgb_avi_close(NULL) == YUVRGB_ERROR_NULL_POINTER, "closing no writer");
    check(strcmp(yuvrgb_avi_failure(NULL), "") == 0, "no writer has no failure");

    sprintf(path, "%s/frames.avi", folder);
    check(yuvrgb_avi_open(&writer, path, 5, 3, 25, 1) == YUVRGB_OK, "a writer opens");
    check(strcmp(yuvrgb_avi_failure(writer), "") == 0, "a writer that has not failed has no failure");
    memset(frame, 0x3c, sizeof frame);
    check(yuvrgb_avi_write_frame(NULL, frame, 15) == YUVRGB_ERROR_NULL_POINTER, "a frame for no writer");
    check(yuvrgb_avi_write_frame(writer, NULL, 15) == YUVRGB_ERROR_NULL_POINTER, "no frame");
    check(yuvrgb_avi_write_frame(writer, frame, 14) == YUVRGB_ERROR_STRIDE, "a stride shorter than a row");
    check(yuvrgb_avi_write_frame(writer, frame, -14) == YUVRGB_ERROR_STRIDE, "a negative one");
    check(yuvrgb_avi_write_frame(writer, frame, 15) == YUVRGB_OK, "a frame after refused ones");
    check(yuvrgb_avi_write_frame(writer, frame + 30, -15) == YUVRGB_OK, "a frame given top row last");
    check(strcmp(yuvrgb_avi_failure(writer), "") == 0, "refused arguments are no failure of the writer");
    check(yuvrgb_avi_close(writer) == YUVRGB_OK, "the writer closes");
}

#ifdef YUVRGB_PROGRAM
/* The whole of a file; its length in *size. */
static uint8_t *read_whole(const char *name, long *size) {
    FILE *file = fopen(name, "rb");
    uint8_t *bytes = NULL;
    *size = -1;
    if (file != NULL && fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)*size + 1);
        if (bytes == NULL) out_of_memory();
        if (fread(bytes, 1, (size_t)*size, file) != (size_t)*size) *size = -1;
    }
    if (file != NULL) fclose(file);
    return bytes;
}

/* The writer writes the program's own file: frames converted with YUVRGB_BGR
 * into bottom-up rows give, byte for byte, the AVI file the program writes
 * for the same frames read from a pipe (a count it cannot know ahead). */
static void check_avi_as_the_program_writes(const char *folder, int width, int height, int frames) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t luma = (size_t)width * height, frame_bytes = luma + 2 * (size_t)cw * ch;
    const ptrdiff_t row = 3 * (ptrdiff_t)width;
    uint8_t *clip = malloc(frame_bytes * frames + 1), *rgb = malloc((size_t)row * height);
    char clip_name[4096], program_file[4200], library_file[4200], command[16384], what[100];
    yuvrgb_avi_writer *writer = NULL;
    uint8_t *expected, *written;
    long expected_size, written_size;
    size_t i;
    int k, ok = 1;
    FILE *file;
    if (clip == NULL || rgb == NULL) out_of_memory();
    for (i = 0; i < frame_bytes * frames; ++i) clip[i] = random_byte();
    sprintf(what, "the writer's file of %d %dx%d frames is the program's", frames, width, height);
    sprintf(clip_name, "%s/clip.yuv", folder);
    sprintf(program_file, "%s/program.avi", folder);
    sprintf(library_file, "%s/library.avi", folder);
    file = fopen(clip_name, "wb");
    check(file != NULL && fwrite(clip, 1, frame_bytes * frames, file) == frame_bytes * frames, "the clip is written");
    if (file != NULL) fclose(file);
    sprintf(command,
            "cat '%s' | YUVRGB_PATH= '%s' -i - -o '%s' -w %d -h %d -bgr -videorate 30000 -videoscale 1001 >/dev/null",
            clip_name, YUVRGB_PROGRAM, program_file, width, height);
    check(system(command) == 0, "the program converts the clip from a pipe");

    ok = yuvrgb_avi_open(&writer, library_file, width, height, 30000, 1001) == YUVRGB_OK;
    for (k = 0; ok && k < frames; ++k) {
        const uint8_t *y = clip + k * frame_bytes, *u = y + luma, *v = u + (size_t)cw * ch;
        ok = yuvrgb_convert_frame(y, width, u, cw, v, cw, width, height, YUVRGB_BGR, rgb + (height - 1) * row,
                                  -row) == YUVRGB_OK &&
             yuvrgb_avi_write_frame(writer, rgb, row) == YUVRGB_OK;
    }
    if (writer != NULL && yuvrgb_avi_close(writer) != YUVRGB_OK) ok = 0;
    check(ok, "the writer writes the clip");

    expected = read_whole(program_file, &expected_size);
    written = read_whole(library_file, &written_size);
    check(expected_size > 0 && expected_size == written_size && memcmp(expected, written, (size_t)written_size) == 0,
          what);
    free(expected);
    free(written);
    free(clip);
    free(rgb);
}
#endif

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s EXPECTED-FIRST-PATH|best|none FOLDER\n", argv[0]);
        return 2;
    }
    check_first_path(argv[1]);
    check_texts();
    check_path_choice();
    check_bad_arguments();
    check_every_path();
    check_avi_writer(argv[2]);
#ifdef YUVRGB_PROGRAM
    check_avi_as_the_program_writes(argv[2], 8, 4, 3);
    check_avi_as_the_program_writes(argv[2], 7, 5, 2);
    check_avi_as_the_program_writes(argv[2], 176, 144, 4);
    check_avi_as_the_program_writes(argv[2], 2, 2, 0);
#endif
    if (faults > 0) fprintf(stderr, "%d checks failed\n", faults);
    return faults > 0;
}
