// SPDX-License-Identifier: BSD-2-Clause
#include "common/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

// The C runtime's long seek and tell: plain fseek and ftell stop at 2 GiB here.
bool seek_to(std::FILE* file, int64_t position) { return _fseeki64(file, position, SEEK_SET) == 0; }

bool seek_to_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }

int64_t position_of(std::FILE* file) { return _ftelli64(file); }

// A volume serial number and a file index name one file on this machine,
// whatever path, drive letter, link or case reached it.
static bool information_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info) != 0;
}

static HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

static int64_t from_halves(DWORD high, DWORD low) { return static_cast<int64_t>(uint64_t{high} << 32 | low); }

static FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    id.length = from_halves(info.nFileSizeHigh, info.nFileSizeLow);
    id.last_write = from_halves(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return id;
}

// Wine cannot say which volume holds a file behind a handle inherited from
// Linux (a redirected standard output): GetFileInformationByHandle fails on
// it, and the volume of its file ID reads 0. Its file ID (the inode), length
// and last write time still name it.
static bool identity_without_volume(HANDLE handle, FileIdentity* identity) {
    FILE_ID_INFO id_info;
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof id_info) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) || standard.Directory) {
        return false;
    }
    FileIdentity id;
    std::memcpy(&id.index, id_info.FileId.Identifier, sizeof id.index);
    id.device = id_info.VolumeSerialNumber;
    id.device_known = id.device != 0;
    id.length = standard.EndOfFile.QuadPart;
    id.last_write = basic.LastWriteTime.QuadPart;
    *identity = id;
    return true;
}

bool identity_of_file(std::FILE* file, FileIdentity* identity) {
    const HANDLE handle = handle_of(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (!information_of(handle, &info)) return handle != INVALID_HANDLE_VALUE && identity_without_volume(handle, identity);
    *identity = identity_from(info);
    return true;
}

bool identity_of_path(const char* path, FileIdentity* identity) {
    // Opened for no access at all, sharing everything, so that a file open
    // elsewhere is still reached; the flag lets folders open too.
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = information_of(handle, &info);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (known) *identity = identity_from(info);
    return known;
}

// Devices (NUL, CON, COM1, pipes) are not disk files; folders cannot be
// opened by the C runtime, but are refused here as well.
// (FileStandardInfo answers for a handle inherited under Wine too.)
bool is_regular_file(std::FILE* file) {
    const HANDLE handle = handle_of(file);
    FILE_STANDARD_INFO standard;
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && !standard.Directory;
}

// Opening a named pipe or a device does not wait for a writer here, and those
// are refused once open by is_regular_file. (Asking for the attributes first
// would also cut names to the 260-character limit that the C runtime's open
// does not have.)
bool opens_without_waiting(const char*) { return true; }

// Setting a position means nothing to a pipe or a console (where the
// system's answer is not to be trusted); the null device takes it.
bool can_write_back(std::FILE* file) {
    const HANDLE handle = handle_of(file);
    DWORD mode = 0;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0);
}

bool truncate_file(std::FILE* file, int64_t length) {
    return std::fflush(file) == 0 && _chsize_s(_fileno(file), length) == 0;
}

// Named pipes live in their own namespace (\\.\pipe\), and devices (NUL,
// CON) open without waiting: the checks after the open find them.
bool names_pipe_socket_or_device(const char*) { return false; }

bool is_character_device(std::FILE* file) { return GetFileType(handle_of(file)) == FILE_TYPE_CHAR; }

bool writes_may_wait(std::FILE*) { return false; }

bool would_wait_writing(std::FILE*) { return false; }

// Shared for reading, not for writing: a second writer's open fails with a
// sharing violation before the file is emptied.
WriteOpen open_for_writing_alone(const char* path) {
    WriteOpen opened;
    errno = 0;
    _doserrno = 0;
    opened.stream = _fsopen(path, "wb", _SH_DENYWR);
    if (opened.stream == nullptr) {
        opened.error = errno;
        opened.in_use = _doserrno == ERROR_SHARING_VIOLATION;
    }
    return opened;
}

// Links are not looked through here: a closed standard output is refused
// only by identity, which the null device does not have.
bool names_link(const char*) { return false; }

// A program started without a standard handle (by a service, say) gets no
// stream from the C runtime either; asking the system needs no valid
// descriptor. (Wine hands a closed descriptor over as a handle whose writes
// fail: there the lost messages fail the run.)
bool open_closed_standard_descriptors() {
    bool output_closed = false;
    const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::FILE* const streams[] = {stdin, stdout, stderr};
    for (int fd = 0; fd <= 2; ++fd) {
        const HANDLE handle = GetStdHandle(handles[fd]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        if (std::freopen("NUL", fd == 0 ? "r" : "w", streams[fd]) == nullptr) continue;
        output_closed = output_closed || fd == 1;
    }
    return output_closed;
}

// No wait here can be cut short: an interrupt is seen once the read returns.
int64_t read_some(std::FILE* file, void* buffer, size_t bytes, const std::function<bool()>&) {
    const unsigned int most = bytes < 0x40000000u ? static_cast<unsigned int>(bytes) : 0x40000000u;
    return _read(_fileno(file), buffer, most);
}

void widen_pipe(std::FILE*, size_t) {}

bool read_would_wait(std::FILE*) { return true; }

int64_t descriptor_position(std::FILE* file) { return _lseeki64(_fileno(file), 0, SEEK_CUR); }

bool seek_descriptor(std::FILE* file, int64_t position) { return _lseeki64(_fileno(file), position, SEEK_SET) >= 0; }

int64_t descriptor_length(std::FILE* file) { return _filelengthi64(_fileno(file)); }

void read_in_binary_mode(std::FILE* file) { _setmode(_fileno(file), _O_BINARY); }
