// File handles over host descriptors. Each handle keeps its own position and serves reads from a
// buffer of its own, filled with positioned reads, so a walk that reads a few bytes and moves on
// costs few system calls; moving forward costs none.
#include "platform/Dos.h"
#include "platform/DosClock.h"
#include "platform/DosSystem.h"
#include "platform/DosView.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr std::size_t HandleCount = 20; // DOS's default; 0 to 4 are the standard handles
constexpr std::int16_t FirstFileHandle = 5;
constexpr std::size_t BufferSize = 32 * 1024;

struct DosHandle {
    bool open = false;
    int fd = -1;
    std::uint8_t access = DosAccessRead;
    std::uint64_t position = 0;
    std::int64_t size = 0;     // as the open found it
    std::int64_t modified = 0; // last-write time in host seconds, kept up by DosSetFileStamp
    std::uint64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    std::array<std::uint8_t, BufferSize> buffer;
};

std::array<DosHandle, HandleCount>& Handles() {
    static std::array<DosHandle, HandleCount> handles;
    return handles;
}

DosHandle* HandleOf(std::int16_t handle) {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle) >= HandleCount) {
        return nullptr;
    }
    DosHandle& entry = Handles()[static_cast<std::size_t>(handle)];
    return entry.open ? &entry : nullptr;
}

std::int16_t FreeHandle() {
    for (std::size_t i = FirstFileHandle; i < HandleCount; ++i) {
        if (!Handles()[i].open) {
            return static_cast<std::int16_t>(i);
        }
    }
    return -1;
}

std::int16_t OpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
        return DosFileNotFound;
    case ENOTDIR:
        return DosPathNotFound;
    case EMFILE:
    case ENFILE:
        return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return DosAccessDenied;
    case ETXTBSY:
        return DosSharingViolation;
    default:
        return DosDriveNotReady;
    }
}

bool WritePermitted(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Whether the directory search that found a file has just seen it as a regular file.
struct KnownEntry {
    bool regular = false;
};

// The host place of an existing regular file named by a DOS path, or the DOS error.
std::int16_t ResolveFile(const ByteString& name, HostPlace& place, KnownEntry& known) {
    DosLocation location;
    if (std::int16_t error = LocateDosPath(name, location); error != 0) {
        return error;
    }
    if (location.last == "." || location.last == "..") {
        return DosAccessDenied;
    }
    long index = location.last.empty() ? -1 : FindEntry(location.listing, location.last);
    if (index < 0) {
        return DosFileNotFound;
    }
    DosListing& listing = *ListingByNumber(location.listing);
    DosEntry& entry = listing.entries[static_cast<std::size_t>(index)];
    place = PlaceOf(listing, entry.hostName);
    known.regular = entry.detailsRead && !entry.readWhenListed && !entry.gone && !entry.isDirectory;
    return entry.isDirectory ? DosAccessDenied : 0;
}

// What a path must be before it is opened: only a regular file is ever opened, since opening a
// device or a FIFO can act or wait.
std::int16_t CheckBeforeOpen(const HostPlace& place, std::uint8_t access) {
    struct stat info {};
    if (fstatat(place.directory, place.name.c_str(), &info, 0) != 0) {
        return OpenError(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return DosAccessDenied;
    }
    if (!S_ISREG(info.st_mode)) {
        return DosFileNotFound;
    }
    if (access != DosAccessRead && !WritePermitted(info.st_mode)) {
        return DosAccessDenied; // read-only to DOS, even where the host would allow it
    }
    return 0;
}

// Opens a resolved path without ever blocking, and keeps it only if it is a regular file. A file
// the directory search has just seen as regular is opened without a look first (a wildcard run
// opens each match twice, and each look is a system call); any other is looked at before the
// open. The open file is always looked at: what it turns out to be decides, and the look gives
// its size and stamp.
std::int16_t OpenHost(const HostPlace& place, std::uint8_t access, const KnownEntry& known, int& fd,
                      struct stat& info) {
    if (!known.regular) {
        if (std::int16_t error = CheckBeforeOpen(place, access); error != 0) {
            return error;
        }
    }
    int flags = access == DosAccessRead ? O_RDONLY : access == DosAccessWrite ? O_WRONLY : O_RDWR;
    fd = openat(place.directory, place.name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return OpenError(errno);
    }
    std::int16_t error = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = DosFileNotFound;
    } else if (access != DosAccessRead && !WritePermitted(info.st_mode)) {
        error = DosAccessDenied;
    }
    if (error != 0) {
        close(fd);
    }
    return error;
}

// Reads from the handle's position into out; -1 on a failure before any byte.
long ReadAt(DosHandle& entry, std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count && entry.position <= static_cast<std::uint64_t>(LLONG_MAX)) {
        std::uint64_t offset = entry.position - entry.bufferStart;
        if (entry.position >= entry.bufferStart && offset < entry.bufferLength) {
            std::size_t take = std::min(count - got, entry.bufferLength - offset);
            std::memcpy(out + got, entry.buffer.data() + offset, take);
            got += take;
            entry.position += take;
            continue;
        }
        ssize_t filled =
            pread(entry.fd, entry.buffer.data(), BufferSize, static_cast<off_t>(entry.position));
        if (filled <= 0) {
            entry.bufferLength = 0;
            if (filled < 0 && errno == EINTR) {
                continue;
            }
            return filled < 0 && got == 0 ? -1 : static_cast<long>(got);
        }
        entry.bufferStart = entry.position;
        entry.bufferLength = static_cast<std::size_t>(filled);
    }
    return static_cast<long>(got);
}

} // namespace

void ResetDosFiles() {
    for (DosHandle& entry : Handles()) {
        if (entry.open) {
            close(entry.fd);
        }
        entry.open = false;
        entry.fd = -1;
        entry.bufferLength = 0;
    }
}

std::int16_t DosOpen(const ByteString& name, std::uint8_t mode, std::int16_t& handle) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    std::uint8_t access = mode & 0x0F;
    std::uint8_t sharing = (mode >> 4) & 0x07; // bit 7, no inheritance, means nothing here
    if (access > DosAccessReadWrite || sharing > DosShareDenyNone) {
        return DosInvalidAccess;
    }
    HostPlace place{AT_FDCWD, {}};
    KnownEntry known;
    if (std::int16_t error = ResolveFile(name, place, known); error != 0) {
        return error;
    }
    std::int16_t free = FreeHandle();
    if (free < 0) {
        return DosTooManyOpenFiles;
    }
    int fd = -1;
    struct stat info {};
    if (std::int16_t error = OpenHost(place, access, known, fd, info); error != 0) {
        return error;
    }
    DosHandle& entry = Handles()[static_cast<std::size_t>(free)];
    entry.open = true;
    entry.fd = fd;
    entry.access = access;
    entry.position = 0;
    // A file the search has just looked at has the stamp the search found; the view's listings
    // are the run's picture of the disk, and this program's own stamps are kept in them.
    entry.size = info.st_size;
    entry.modified = info.st_mtim.tv_sec;
    entry.bufferStart = 0;
    entry.bufferLength = 0;
    handle = free;
    return 0;
}

std::int16_t DosRead(std::int16_t handle, std::uint8_t* buffer, std::uint16_t count,
                     std::uint16_t& read) {
    read = 0;
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return DosInvalidHandle;
    }
    if (entry->access == DosAccessWrite) {
        return DosAccessDenied;
    }
    long got = ReadAt(*entry, buffer, count);
    if (got < 0) {
        return DosDriveNotReady;
    }
    read = static_cast<std::uint16_t>(got);
    return 0;
}

std::int16_t DosMoveForward(std::int16_t handle, std::uint32_t distance) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return DosInvalidHandle;
    }
    entry->position += distance;
    return 0;
}

std::int16_t DosSeek(std::int16_t handle, int origin, std::int64_t offset,
                     std::uint64_t& position) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return DosInvalidHandle;
    }
    std::int64_t base = 0;
    if (origin == 1) {
        base = static_cast<std::int64_t>(std::min<std::uint64_t>(entry->position, LLONG_MAX));
    } else if (origin == 2) {
        base = entry->size; // nothing this program does changes a file's size
    } else if (origin != 0) {
        return DosInvalidFunction;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        return DosInvalidData;
    }
    entry->position = static_cast<std::uint64_t>(target);
    position = entry->position;
    return 0;
}

std::int16_t DosClose(std::int16_t handle) {
    bool deviceError = TakeDeviceError();
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return deviceError ? DosDriveNotReady : DosInvalidHandle;
    }
    close(entry->fd);
    entry->open = false;
    entry->fd = -1;
    entry->bufferLength = 0;
    return deviceError ? DosDriveNotReady : 0;
}

std::int16_t DosGetFileStamp(std::int16_t handle, std::uint16_t& date, std::uint16_t& time) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return DosInvalidHandle;
    }
    HostTimeToStamp(entry->modified, date, time);
    return 0;
}

std::int16_t DosSetFileStamp(std::int16_t handle, std::uint16_t date, std::uint16_t time) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return DosInvalidHandle;
    }
    std::int64_t moment = 0;
    if (!StampToHostSeconds(date, time, moment)) {
        return DosInvalidData;
    }
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(moment);
    if (futimens(entry->fd, times) != 0) {
        return errno == EPERM || errno == EACCES || errno == EROFS ? DosAccessDenied
                                                                   : DosDriveNotReady;
    }
    entry->modified = moment;
    return 0;
}

} // namespace korvane
