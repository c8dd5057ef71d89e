// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

// 64-bit file positions and file identities, the few things the standard
// streams do not offer portably.

// An open stream closed on every way out of its owner's scope.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Moves to an absolute position; false on failure.
bool seek_to(std::FILE* file, int64_t position);
bool seek_to_end(std::FILE* file);
// The current position, or -1.
int64_t position_of(std::FILE* file);

// Identifies a file independently of the name it was reached by
// (hard links, symbolic links and other paths to it compare equal).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t index = 0;
    // Where the system names the file but not its device (a handle that
    // Wine's programs inherit from Linux), the length and the time of the
    // last write stand in for the device.
    bool device_known = true;
    int64_t length = 0;
    int64_t last_write = 0;
};
bool identity_of_file(std::FILE* file, FileIdentity* identity);
// False when nothing exists under the name.
bool identity_of_path(const char* path, FileIdentity* identity);
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    if (a.index != b.index) return false;
    if (a.device_known && b.device_known) return a.device == b.device;
    return a.length == b.length && a.last_write == b.last_write;
}

bool is_regular_file(std::FILE* file);
// False where bytes cannot be written back at an earlier position: a pipe,
// socket or terminal, or a file opened for appending.
bool can_write_back(std::FILE* file);
// Cuts the file back to `length` bytes; false on failure.
bool truncate_file(std::FILE* file, int64_t length);
// True for an existing FIFO, socket or character device: a name whose open
// could wait for a reader, or that cannot hold a file that is written back
// and forth.
bool names_pipe_socket_or_device(const char* path);
// A character device: the null device, a terminal, a serial line.
bool is_character_device(std::FILE* file);
// True where a write may have to wait for another process to read: a pipe,
// socket or terminal (never on Windows, where this is not asked).
bool writes_may_wait(std::FILE* file);
// True when a write now would have to wait (the pipe is full); asks without
// waiting and changes nothing of the descriptor, which other processes may
// share.
bool would_wait_writing(std::FILE* file);

// An output opened for writing, or why not.
struct WriteOpen {
    std::FILE* stream = nullptr;  // null on failure
    int error = 0;                // the system's error when stream is null
    bool in_use = false;          // refused: another writer holds the file; nothing was changed
    int lock_error = 0;           // opened without a lock, which the file system refused for this reason
};
// Opens `path` for binary writing, created where it is missing, as the one
// writer of a regular file: the file is locked against other writers before
// it is emptied, so that a second run on it is refused before it changes a
// byte. A device is neither locked nor emptied.
WriteOpen open_for_writing_alone(const char* path);
// True for a name that is a symbolic link.
bool names_link(const char* path);
// Opens each of descriptors 0-2 that is closed on the null device, so that no
// file opened later takes its place (and gets what is meant for it); true
// when standard output was one of them.
bool open_closed_standard_descriptors();
// False for a name whose open could wait for another process (a FIFO);
// checked before opening a plane. What opens is checked by is_regular_file.
bool opens_without_waiting(const char* path);

// Reads at most `bytes` from the file's descriptor (never through the
// stream's buffer), waiting for the first of them: the count, 0 at the end
// of the file, -1 after an error (errno says which). While it waits it asks
// `stop` after every signal and every 100 ms; once `stop` says true it
// returns -2 without reading.
int64_t read_some(std::FILE* file, void* buffer, size_t bytes, const std::function<bool()>& stop);
// Where the file is a pipe, asks for room for `bytes` in it (as far as the
// system grants it without privileges): a reader that takes large blocks
// then wakes up, and its writer waits, less often.
void widen_pipe(std::FILE* file, size_t bytes);
// True where a read from the descriptor would wait: nothing has come yet
// (on Windows: not known, and so true).
bool read_would_wait(std::FILE* file);
// The descriptor's own position and length, which read_some's reads move
// and the stream's buffer never sees; -1 or false on failure.
int64_t descriptor_position(std::FILE* file);
bool seek_descriptor(std::FILE* file, int64_t position);
int64_t descriptor_length(std::FILE* file);
// Reads the file's bytes as they are, with no line-end translation.
void read_in_binary_mode(std::FILE* file);
