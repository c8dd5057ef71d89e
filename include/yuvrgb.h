/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * libyuvrgb: the exact BT.601 conversion of yuvrgb, planar YUV 4:2:0 to
 * packed 24-bit RGB, as a C library.
 *
 * Every byte is the one the yuvrgb program writes for the same samples: the
 * colour arithmetic is IEEE double arithmetic rounded as the program's
 * reference converter rounds it, and every vector path (SSE2, SSE4.1, AVX2,
 * AVX-512, NEON) gives exactly the reference's bytes.
 *
 * The library also writes the frames as the program's AVI files
 * (yuvrgb_avi_open and the functions after it).
 *
 * The header is C99 and C++ alike. The functions of the conversion may be
 * called from any thread and allocate no memory once the library's shared
 * tables are built (at the first call of yuvrgb_convert_frame,
 * yuvrgb_conversion_path or yuvrgb_choose_path). No function lets an
 * exception or an abort out, nor ends the process. Failures are negative
 * result codes (YUVRGB_ERROR_*), which yuvrgb_error_text puts into words.
 */
#ifndef YUVRGB_H
#define YUVRGB_H

#include <stddef.h>
#include <stdint.h>

/* The version of the library, the same as the yuvrgb program's. */
#define YUVRGB_VERSION_MAJOR 1
#define YUVRGB_VERSION_MINOR 1
#define YUVRGB_VERSION_PATCH 0

/* Flags of yuvrgb_convert_frame, or-ed together; 0 gives the defaults. */
#define YUVRGB_STUDIO_RANGE 1u /* the -rgb16-235 matrix: grey levels keep their 16..235 range */
#define YUVRGB_BGR 2u          /* B, G, R byte order (the default is R, G, B) */

/* Result codes: 0 for success, a negative code for each kind of fault. */
#define YUVRGB_OK 0
#define YUVRGB_ERROR_NULL_POINTER (-1) /* a pointer argument is null */
#define YUVRGB_ERROR_SIZE (-2)         /* a width or height of 0 or less, or 3 x width x height beyond 2^31 - 1 */
#define YUVRGB_ERROR_STRIDE (-3)       /* a stride whose magnitude is smaller than its row */
#define YUVRGB_ERROR_FLAGS (-4)        /* a flag bit the library does not know */
#define YUVRGB_ERROR_PATH (-5)         /* a conversion path that is unknown or that this CPU lacks */
#define YUVRGB_ERROR_RATE (-6)         /* a frame rate or scale of 0 */
#define YUVRGB_ERROR_MEMORY (-7)       /* memory could not be allocated */
#define YUVRGB_ERROR_OPEN (-8)         /* the AVI file could not be created (yuvrgb_avi_failure says why) */
#define YUVRGB_ERROR_WRITE (-9)        /* the AVI file could not be written (yuvrgb_avi_failure says why) */

/* C++ callers see that no function throws. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define YUVRGB_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define YUVRGB_NOEXCEPT throw()
#else
#define YUVRGB_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts one frame of width x height pixels into packed 3-byte pixels.
 *
 * y, u, v: the three planes, 8-bit samples. The Y plane has height rows of
 *   width samples; the U and V planes have (height + 1) / 2 rows of
 *   (width + 1) / 2 samples, one for each 2 x 2 block of pixels, including
 *   the partial blocks at an odd right or bottom edge (the layout ffmpeg,
 *   x264 and the decoders give). Row r of the Y plane starts at
 *   y + r * y_stride, row i of the U plane at u + i * u_stride, of the V
 *   plane at v + i * v_stride.
 * rgb: the frame written, height rows of 3 x width bytes; row r starts at
 *   rgb + r * rgb_stride and holds the pixels from the left, each R, G, B
 *   (or B, G, R with YUVRGB_BGR). Every pixel is written; the bytes between
 *   rows (where a stride is larger than its row) are left as they are.
 * Strides: in bytes, each of any sign, its magnitude at least its row's
 *   length (width for Y, (width + 1) / 2 for U and V, 3 x width for RGB). A
 *   negative stride walks its plane bottom up: with rgb pointing at the last
 *   row of a buffer and a stride of -(3 x width) the rows are stored bottom
 *   row first, as a bottom-up bitmap or an AVI file stores them.
 * flags: 0, or YUVRGB_STUDIO_RANGE and YUVRGB_BGR or-ed together.
 *
 * The conversion reads only the rows it is given and writes only the rows
 * of rgb, on the process's conversion path (yuvrgb_conversion_path).
 *
 * Returns YUVRGB_OK, or with nothing written: YUVRGB_ERROR_NULL_POINTER,
 * YUVRGB_ERROR_SIZE, YUVRGB_ERROR_STRIDE or YUVRGB_ERROR_FLAGS for the first
 * faulty argument in that order of checks, and YUVRGB_ERROR_PATH while the
 * process has no conversion path (see yuvrgb_choose_path).
 */
int yuvrgb_convert_frame(const uint8_t *y, ptrdiff_t y_stride, const uint8_t *u, ptrdiff_t u_stride,
                         const uint8_t *v, ptrdiff_t v_stride, int width, int height, unsigned flags,
                         uint8_t *rgb, ptrdiff_t rgb_stride) YUVRGB_NOEXCEPT;

/*
 * The words for a result code of this library ("a pointer argument is
 * null", say): a text of static storage, never null; an unknown code gets
 * "unknown result code".
 */
const char *yuvrgb_error_text(int code) YUVRGB_NOEXCEPT;

/*
 * The name of the conversion path that conversions started now take
 * ("reference", "sse2", "sse41", "avx2", "avx512" or "neon"), a text of
 * static storage; null while the process has no path.
 *
 * The path is one setting for the whole process. At the first call of
 * yuvrgb_convert_frame, yuvrgb_conversion_path or yuvrgb_choose_path it is
 * set, once, from the environment variable YUVRGB_PATH as the yuvrgb program
 * reads it: unset or empty, the fastest path this CPU has; a name, that path.
 * Where YUVRGB_PATH names a path that is unknown or that this CPU lacks, the
 * process has no path until yuvrgb_choose_path gives it one, and every
 * conversion returns YUVRGB_ERROR_PATH.
 */
const char *yuvrgb_conversion_path(void) YUVRGB_NOEXCEPT;

/*
 * Sets the process's conversion path: `name` as yuvrgb_conversion_path
 * names the paths, or null or "" for the fastest path this CPU has. Every
 * path gives the same bytes; a slower one is there to compare or to measure.
 * May be called from any thread at any time: a conversion already running
 * finishes on the path it started with.
 *
 * Returns YUVRGB_OK, or YUVRGB_ERROR_PATH for a name the library does not
 * know or a path this CPU lacks, leaving the path as it was.
 */
int yuvrgb_choose_path(const char *name) YUVRGB_NOEXCEPT;

/*
 * The AVI writer: one AVI file with one uncompressed 24-bit video stream,
 * the file the yuvrgb program writes for frames read from a pipe (whose
 * count it does not know ahead), byte for byte. It is an OpenDML (AVI 2.0)
 * file of any size, its frames in RIFF parts of at most 1 GiB, with an AVI
 * 1.0 index for older readers. At no moment do the headers on disk claim a
 * frame the file lacks: they are brought up to date as frames land, at
 * least every quarter of a second, so that a process killed at any moment
 * leaves a file that players open, with its frames up to the last update.
 * After a failure (a full disk, say) yuvrgb_avi_close finishes the file for
 * the whole frames it holds.
 *
 * A writer is used by one thread at a time; writers of different files may
 * be used side by side. Opening one allocates its memory; writing frames
 * allocates none.
 */
typedef struct yuvrgb_avi_writer yuvrgb_avi_writer;

/*
 * Creates the AVI file `path` (an existing file is emptied; one that another
 * yuvrgb writer is writing is refused untouched) for frames of width x height
 * pixels at rate / scale frames a second (2997 / 100 for 29.97, 25 / 1 for
 * 25). An AVI file needs a file it can write back and forth: a pipe, FIFO,
 * socket or device is refused before it is opened.
 *
 * Returns YUVRGB_OK with *writer set to the new writer; or
 * YUVRGB_ERROR_NULL_POINTER, YUVRGB_ERROR_SIZE (also for a frame larger than
 * an AVI part holds, about 1 GiB) or YUVRGB_ERROR_RATE with nothing created,
 * or YUVRGB_ERROR_MEMORY, each with *writer set to null (where `writer`
 * itself is not null); or YUVRGB_ERROR_OPEN with *writer set to a writer
 * that has failed, which yuvrgb_avi_failure explains and yuvrgb_avi_close
 * frees.
 */
int yuvrgb_avi_open(yuvrgb_avi_writer **writer, const char *path, int width, int height, uint32_t rate,
                    uint32_t scale) YUVRGB_NOEXCEPT;

/*
 * Writes the next frame: `height` rows of 3 x width bytes as the file stores
 * them, each pixel B, G, R (as yuvrgb_convert_frame writes them with
 * YUVRGB_BGR) and the bottom row of the picture first; row r at
 * rows + r * stride. A picture held top row first is given as
 * rows = top + (height - 1) * stride_of_the_picture, stride =
 * -stride_of_the_picture. The magnitude of the stride is at least 3 x width.
 *
 * Returns YUVRGB_OK; YUVRGB_ERROR_NULL_POINTER or YUVRGB_ERROR_STRIDE with
 * nothing written; or, once the writer has failed, the code of its first
 * failure (YUVRGB_ERROR_OPEN, YUVRGB_ERROR_WRITE for a failed write or a
 * file that holds no more frames, YUVRGB_ERROR_MEMORY), and the frame is not
 * in the file.
 */
int yuvrgb_avi_write_frame(yuvrgb_avi_writer *writer, const uint8_t *rows, ptrdiff_t stride) YUVRGB_NOEXCEPT;

/*
 * Why the writer failed, in words for a message ("out.avi: No space left on
 * device", say): a text that stays valid until the writer is closed; "" while
 * it has not failed or for a null writer.
 */
const char *yuvrgb_avi_failure(const yuvrgb_avi_writer *writer) YUVRGB_NOEXCEPT;

/*
 * Finishes the file (its last indexes and final counts; after a failure, for
 * the whole frames it holds), closes it and frees the writer, which is not
 * used again.
 *
 * Returns YUVRGB_OK; YUVRGB_ERROR_NULL_POINTER for a null writer; the code of
 * the writer's first failure; or YUVRGB_ERROR_WRITE where finishing the file
 * failed.
 */
int yuvrgb_avi_close(yuvrgb_avi_writer *writer) YUVRGB_NOEXCEPT;

/* The library's version, "1.1.0": YUVRGB_VERSION_MAJOR.MINOR.PATCH of the
 * library that was loaded, which may be newer than the header. */
const char *yuvrgb_version(void) YUVRGB_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
