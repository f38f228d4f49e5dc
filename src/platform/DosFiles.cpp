// File handles over host descriptors. Each handle keeps its own position and serves reads from a
// buffer of its own, filled with positioned reads, so a walk that reads a few bytes and moves on
// costs few system calls; moving forward costs none.
#include "platform/Dos.h"
#include "platform/DosClock.h"
#include "platform/DosSystem.h"
#include "platform/DosView.h"
#include "platform/HostFiles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t HandleCount = 20; // DOS's default; 0 to 4 are the standard handles
constexpr std::int16_t FirstFileHandle = 5;
constexpr std::size_t BufferSize = 32 * 1024;

struct DosHandle {
    bool open = false;
    HostFile file = NoHostFile;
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

// Whether the directory search that found a file has just seen it as a regular file.
struct KnownEntry {
    bool regular = false;
};

// Where an existing regular file named by a DOS path is: its listing and its host name.
struct FilePlace {
    const DosListing* listing = nullptr;
    std::string hostName;
};

// The place of an existing regular file named by a DOS path, or the DOS error.
std::int16_t ResolveFile(const ByteString& name, FilePlace& place, KnownEntry& known) {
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
    place = FilePlace{&listing, entry.hostName};
    known.regular = entry.detailsRead && !entry.readWhenListed && !entry.gone && !entry.isDirectory;
    return entry.isDirectory ? DosAccessDenied : 0;
}

HostAccess AccessOf(std::uint8_t access) {
    return access == DosAccessRead    ? HostAccess::Read
           : access == DosAccessWrite ? HostAccess::Write
                                      : HostAccess::ReadWrite;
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
        const long filled = HostReadAt(entry.file, entry.buffer.data(), BufferSize, entry.position);
        if (filled <= 0) {
            entry.bufferLength = 0;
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
            HostCloseFile(entry.file);
        }
        entry.open = false;
        entry.file = NoHostFile;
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
    FilePlace place;
    KnownEntry known;
    if (std::int16_t error = ResolveFile(name, place, known); error != 0) {
        return error;
    }
    std::int16_t free = FreeHandle();
    if (free < 0) {
        return DosTooManyOpenFiles;
    }
    HostFile file = NoHostFile;
    HostFileInfo info;
    // The sharing codes are DOS's own, in the host's order.
    const auto share = static_cast<HostSharing>(sharing);
    if (std::int16_t error = HostOpenFile(place.listing->directory, place.hostName,
                                          AccessOf(access), share, !known.regular, file, info);
        error != 0) {
        return error;
    }
    DosHandle& entry = Handles()[static_cast<std::size_t>(free)];
    entry.open = true;
    entry.file = file;
    entry.access = access;
    entry.position = 0;
    // A file the search has just looked at has the stamp the search found; the view's listings
    // are the run's picture of the disk, and this program's own stamps are kept in them.
    entry.size = static_cast<std::int64_t>(std::min<std::uint64_t>(info.size, LLONG_MAX));
    entry.modified = info.modified;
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
    HostCloseFile(entry->file);
    entry->open = false;
    entry->file = NoHostFile;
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
    if (std::int16_t error = HostSetModified(entry->file, moment); error != 0) {
        return error;
    }
    entry->modified = moment;
    return 0;
}

} // namespace korvane
