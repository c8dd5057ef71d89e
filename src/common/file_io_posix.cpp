// SPDX-License-Identifier: BSD-2-Clause
#include "common/file_io.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

bool seek_to(std::FILE* file, int64_t position) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool seek_to_end(std::FILE* file) { return fseeko(file, 0, SEEK_END) == 0; }

int64_t position_of(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

static FileIdentity identity_from(const struct stat& info) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(info.st_dev);
    id.index = static_cast<uint64_t>(info.st_ino);
    return id;
}

bool identity_of_file(std::FILE* file, FileIdentity* identity) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return false;
    *identity = identity_from(info);
    return true;
}

bool identity_of_path(const char* path, FileIdentity* identity) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    *identity = identity_from(info);
    return true;
}

bool is_regular_file(std::FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

bool opens_without_waiting(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool can_write_back(std::FILE* file) {
    const int flags = fcntl(fileno(file), F_GETFL);
    return lseek(fileno(file), 0, SEEK_CUR) >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
}

bool truncate_file(std::FILE* file, int64_t length) {
    return std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

bool names_pipe_socket_or_device(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode));
}

bool is_character_device(std::FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISCHR(info.st_mode);
}

bool writes_may_wait(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || (S_ISCHR(info.st_mode) && isatty(fileno(file)));
}

bool would_wait_writing(std::FILE* file) {
    pollfd ready{fileno(file), POLLOUT, 0};
    return poll(&ready, 1, 0) == 0;
}

// flock rather than fcntl's record locks: a flock lock belongs to the open
// file, so it lasts exactly as long as the output stream, while a record lock
// belongs to the process and goes with the first close of any descriptor of
// the file; and it is the lock that flock(1) takes, so that a script can hold
// it too. (Linux takes flock locks over NFS as record locks.)
WriteOpen open_for_writing_alone(const char* path) {
    WriteOpen opened;
    // Not emptied at the open: only once it is known to be ours.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            opened.in_use = true;
            close(fd);
            return opened;
        }
        opened.lock_error = errno;  // ENOLCK, EOPNOTSUPP: a file system that keeps no locks
    }
    if ((regular && ftruncate(fd, 0) != 0) || (opened.stream = fdopen(fd, "wb")) == nullptr) {
        opened.error = errno;
        close(fd);
    }
    return opened;
}

bool names_link(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

bool open_closed_standard_descriptors() {
    bool output_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) continue;
        output_closed = output_closed || fd == 1;
    }
    return output_closed;
}

int64_t read_some(std::FILE* file, void* buffer, size_t bytes, const std::function<bool()>& stop) {
    const int fd = fileno(file);
    for (;;) {
        // The signal handlers restart a read, but never a poll: an interrupt
        // while a pipe stays empty is seen here at once.
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) return -1;
        if (polled <= 0) {
            if (stop()) return -2;
            continue;
        }
        const ssize_t n = read(fd, buffer, bytes);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void widen_pipe(std::FILE* file, size_t bytes) {
#ifdef F_SETPIPE_SZ
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    // Never narrower than it is; the system's limit for users stops it at
    // /proc/sys/fs/pipe-max-size (1 MiB by default).
    const int now = fcntl(fileno(file), F_GETPIPE_SZ);
    for (size_t want = bytes; now >= 0 && want > static_cast<size_t>(now); want /= 2) {
        if (fcntl(fileno(file), F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(want, INT32_MAX))) >= 0) return;
    }
#else
    (void)file;
    (void)bytes;
#endif
}

bool read_would_wait(std::FILE* file) {
    pollfd ready{fileno(file), POLLIN, 0};
    return poll(&ready, 1, 0) == 0;
}

int64_t descriptor_position(std::FILE* file) { return lseek(fileno(file), 0, SEEK_CUR); }

bool seek_descriptor(std::FILE* file, int64_t position) {
    return lseek(fileno(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

int64_t descriptor_length(std::FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

void read_in_binary_mode(std::FILE*) {}
