// File handles. An open takes the entry a name gives in the DOS view and opens it (DosOpened.h);
// the handle then reads the file's bytes and sets its stamp. Each handle keeps its own position
// and serves reads from its file's block (the first one read ahead, or one read at the position),
// so a walk that reads a few bytes and moves on costs few system calls; a move costs none.
// A handle's file is held when it closes, for the next open of the same entry.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosOpened.h"
#include "dos/DosSystem.h"
#include "host/HostFiles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

constexpr std::size_t HandleCount = 20; // DOS's default; 0 to 4 are standard
constexpr std::int16_t FirstFileHandle = 5;

struct DosHandle {
    bool open = false;
    EntryPlace place;
    OpenedFile host;
    bool lookedNow = false; // host.info was looked at by this handle's open, not an earlier one
    std::uint8_t access = DosAccessRead;
    std::uint64_t position = 0;
};

std::array<DosHandle, HandleCount> Handles;

DosHandle* HandleOf(std::int16_t handle) {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle) >= HandleCount) {
        return nullptr;
    }
    DosHandle& entry = Handles[static_cast<std::size_t>(handle)];
    return entry.open ? &entry : nullptr;
}

// The open handle an operation is on, or the error it gives: 21 where it meets a device error.
std::int16_t Operand(std::int16_t handle, DosHandle*& entry) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    entry = HandleOf(handle);
    return entry == nullptr ? DosInvalidHandle : 0;
}

// A handle's look at its file as it is now: a held file was looked at by an earlier open.
bool LookNow(DosHandle& entry) {
    if (!entry.lookedNow) {
        entry.lookedNow = HostLookAtOpenFile(entry.host.file, entry.host.info);
    }
    return entry.lookedNow;
}

// The entry of an existing regular file named by a DOS path, or the DOS error.
std::int16_t ResolveFile(const ByteString& name, EntryPlace& place) {
    ResolvedPath resolved;
    if (std::int16_t error = ResolveDosPath(name, false, resolved); error != 0) {
        return error;
    }
    const DosLocation& location = resolved.location;
    if (location.last == "." || location.last == "..") {
        return DosAccessDenied;
    }
    if (resolved.index < 0) {
        return DosFileNotFound;
    }
    place = {location.listing, static_cast<std::uint32_t>(resolved.index)};
    return ListingByNumber(place.listing)->entries[place.entry].isDirectory ? DosAccessDenied : 0;
}

} // namespace

void ResetDosFiles() {
    for (DosHandle& entry : Handles) {
        if (entry.open) {
            HostCloseFile(entry.host.file);
        }
        entry = DosHandle{};
    }
    ResetOpenedFiles();
    HostResetFiles();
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
    EntryPlace place;
    if (std::int16_t error = ResolveFile(name, place); error != 0) {
        return error;
    }
    auto free = std::find_if(Handles.begin() + FirstFileHandle, Handles.end(),
                             [](const DosHandle& entry) { return !entry.open; });
    if (free == Handles.end()) {
        return DosTooManyOpenFiles;
    }
    const DosListing& listing = *ListingByNumber(place.listing);
    DosHandle started{true, place, {}, false, access, 0};
    if (std::int16_t error = OpenEntry(place, listing, listing.entries[place.entry], access,
                                       sharing, started.host, started.lookedNow)) {
        return error;
    }
    *free = std::move(started);
    handle = static_cast<std::int16_t>(free - Handles.begin());
    return 0;
}

std::int16_t DosRead(std::int16_t handle, std::uint8_t* buffer, std::uint16_t count,
                     std::uint16_t& read) {
    read = 0;
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    if (entry->access == DosAccessWrite) {
        return DosAccessDenied;
    }
    OpenedFile& host = entry->host;
    while (read < count && entry->position <= static_cast<std::uint64_t>(LLONG_MAX)) {
        const std::uint64_t offset = entry->position - host.blockStart;
        if (entry->position < host.blockStart || offset >= host.blockLength) {
            if (host.block == nullptr) {
                host.block = std::make_unique_for_overwrite<FileBlock>();
            }
            const long filled =
                HostReadAt(host.file, host.block->data(), FileBlockSize, entry->position);
            host.blockStart = entry->position;
            host.blockLength = filled > 0 ? static_cast<std::size_t>(filled) : 0;
            if (filled <= 0) {
                return filled < 0 && read == 0 ? DosDriveNotReady : 0;
            }
            continue;
        }
        const auto take = static_cast<std::uint16_t>(
            std::min<std::uint64_t>(count - read, host.blockLength - offset));
        std::memcpy(buffer + read, host.block->data() + offset, take);
        read = static_cast<std::uint16_t>(read + take);
        entry->position += take;
    }
    return 0;
}

std::int16_t DosSeek(std::int16_t handle, int origin, std::int64_t offset,
                     std::uint64_t& position) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    std::int64_t base = 0;
    if (origin == 1) {
        base = static_cast<std::int64_t>(std::min<std::uint64_t>(entry->position, LLONG_MAX));
    } else if (origin == 2) {
        if (!LookNow(*entry)) {
            return DosDriveNotReady;
        }
        base = static_cast<std::int64_t>(std::min<std::uint64_t>(entry->host.info.size, LLONG_MAX));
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
    // The next open of the entry takes the file, read anew from its first byte.
    entry->host.block.reset();
    entry->host.blockLength = 0;
    HoldFile(entry->place, std::move(entry->host));
    *entry = DosHandle{};
    return deviceError ? DosDriveNotReady : 0;
}

std::int16_t DosGetFileStamp(std::int16_t handle, std::uint16_t& date, std::uint16_t& time) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    if (!LookNow(*entry)) {
        return DosDriveNotReady;
    }
    HostTimeToStamp(entry->host.info.modified, date, time);
    return 0;
}

std::int16_t DosSetFileStamp(std::int16_t handle, std::uint16_t date, std::uint16_t time) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    std::int64_t moment = 0;
    if (!StampToHostSeconds(date, time, moment)) {
        return DosInvalidData;
    }
    if (std::int16_t error = HostSetModified(entry->host.file, moment); error != 0) {
        return error;
    }
    entry->host.info.modified = moment;
    return 0;
}

} // namespace korvane
