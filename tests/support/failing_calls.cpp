// SPDX-License-Identifier: BSD-2-Clause
// Preloaded into the converter (LD_PRELOAD) by the tests of failures that
// the system gives only on failing hardware or odd file systems. Each
// replaces one call the program makes and, where the test asks for it
// through the environment, makes that call fail as the system would:
//
//   YUVRGB_FAIL_READ_OF=path YUVRGB_FAIL_READ_AT=offset
//       a read of `path` that reaches `offset` gets the bytes before it, then
//       a real EIO: the file's descriptor is swapped for a pseudo-terminal
//       whose other end has hung up, and the C library's own read of it fails.
//   YUVRGB_FAIL_CLOSE_OF=path
//       the close of `path` closes it, then fails with EIO, as a network
//       file system reports a write that it could not store.
//   YUVRGB_FAIL_LOCK_WITH=errno
//       every flock fails with that error, as on a file system that keeps no
//       locks.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string path_of(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A descriptor whose every read fails with EIO.
int hung_up_terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    close(slave);
    return master;
}

}  // namespace

extern "C" size_t fread(void* buffer, size_t size, size_t count, std::FILE* stream) {
    static const auto real_fread = next<size_t (*)(void*, size_t, size_t, std::FILE*)>("fread");
    const char* failing = std::getenv("YUVRGB_FAIL_READ_OF");
    const char* at = std::getenv("YUVRGB_FAIL_READ_AT");
    const int fd = fileno(stream);
    if (failing == nullptr || at == nullptr || size != 1 || path_of(fd) != failing) {
        return real_fread(buffer, size, count, stream);
    }
    // The planes are read unbuffered: the descriptor's position is the stream's.
    const long long here = lseek(fd, 0, SEEK_CUR), fail_at = std::atoll(at);
    if (here < 0 || here + static_cast<long long>(count) <= fail_at) return real_fread(buffer, size, count, stream);
    const size_t before = fail_at > here ? static_cast<size_t>(fail_at - here) : 0;
    const size_t got = real_fread(buffer, 1, before, stream);
    if (got < before) return got;
    const int broken = hung_up_terminal();
    dup2(broken, fd);
    close(broken);
    return got + real_fread(static_cast<char*>(buffer) + got, 1, count - got, stream);
}

// What fread becomes in a program built with _FORTIFY_SOURCE.
extern "C" size_t __fread_chk(void* buffer, size_t buffer_size, size_t size, size_t count, std::FILE* stream) {
    if (size != 0 && count > buffer_size / size) std::abort();
    return fread(buffer, size, count, stream);
}

extern "C" int fclose(std::FILE* stream) {
    static const auto real_fclose = next<int (*)(std::FILE*)>("fclose");
    const char* failing = std::getenv("YUVRGB_FAIL_CLOSE_OF");
    const bool fail = failing != nullptr && path_of(fileno(stream)) == failing;
    const int closed = real_fclose(stream);
    if (!fail) return closed;
    errno = EIO;
    return EOF;
}

extern "C" int flock(int fd, int operation) {
    static const auto real_flock = next<int (*)(int, int)>("flock");
    if (const char* error = std::getenv("YUVRGB_FAIL_LOCK_WITH"); error != nullptr) {
        errno = std::atoi(error);
        return -1;
    }
    return real_flock(fd, operation);
}
