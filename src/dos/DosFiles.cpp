// File handles. An open takes the entry a name gives in the DOS view and the host file of that
// entry (DosFileRoom.h); the handle then reads the file's bytes and sets its stamp. Each handle
// keeps its own position and serves reads from a buffer of its own, filled with positioned reads
// (or with the first block read ahead), so a walk that reads a few bytes and moves on costs few
// system calls; moving forward costs none. A handle's host file is held when it closes, for the
// next open of the same entry.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosFileRoom.h"
#include "dos/DosHeldFiles.h"
#include "dos/DosReadAhead.h"
#include "dos/DosSystem.h"
#include "dos/DosView.h"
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
    HeldFile host;          // the host file, and the look at it when it was opened
    bool lookedNow = false; // that look was made by this handle's open, not an earlier one
    std::uint8_t access = DosAccessRead;
    std::uint64_t position = 0;
    std::uint64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    std::unique_ptr<FileBlock> buffer; // made at the first open, kept for the run
};

std::array<DosHandle, HandleCount> HandleTable;

std::array<DosHandle, HandleCount>& Handles() {
    return HandleTable;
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

// An existing regular file named by a DOS path: its listing, its entry, and whether the listing
// saw a link there.
struct FileTarget {
    EntryPlace place;
    const DosListing* listing = nullptr;
    const DosEntry* entry = nullptr;
};

// The entry of an existing regular file named by a DOS path, or the DOS error.
std::int16_t ResolveFile(const ByteString& name, FileTarget& target) {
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
    const DosListing& listing = *ListingByNumber(location.listing);
    const DosEntry& entry = listing.entries[static_cast<std::size_t>(resolved.index)];
    target = FileTarget{
        {location.listing, static_cast<std::uint32_t>(resolved.index)}, &listing, &entry};
    return entry.isDirectory ? DosAccessDenied : 0;
}

// Reads from the handle's position into out; -1 on a failure before any byte.
long ReadAt(DosHandle& entry, std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count && entry.position <= static_cast<std::uint64_t>(LLONG_MAX)) {
        std::uint64_t offset = entry.position - entry.bufferStart;
        if (entry.position >= entry.bufferStart && offset < entry.bufferLength) {
            std::size_t take = std::min(count - got, entry.bufferLength - offset);
            std::memcpy(out + got, entry.buffer->data() + offset, take);
            got += take;
            entry.position += take;
            continue;
        }
        const long filled =
            HostReadAt(entry.host.file, entry.buffer->data(), FileBlockSize, entry.position);
        if (filled <= 0) {
            entry.bufferLength = 0;
            return filled < 0 && got == 0 ? -1 : static_cast<long>(got);
        }
        entry.bufferStart = entry.position;
        entry.bufferLength = static_cast<std::size_t>(filled);
    }
    return static_cast<long>(got);
}

// A handle's look at its file as it is now: a held file was looked at by an earlier open.
bool LookNow(DosHandle& entry) {
    if (!entry.lookedNow) {
        entry.lookedNow = HostLookAtOpenFile(entry.host.file, entry.host.info);
    }
    return entry.lookedNow;
}

// Gives a handle its host file; bytes read ahead become its buffer.
void StartHandle(DosHandle& entry, const EntryPlace& place, HeldFile&& host, std::uint8_t access,
                 bool lookedNow) {
    entry.open = true;
    entry.lookedNow = lookedNow;
    entry.place = place;
    entry.access = access;
    entry.position = 0;
    entry.bufferStart = 0;
    entry.bufferLength = 0;
    if (host.block != nullptr) {
        std::swap(entry.buffer, host.block);
        entry.bufferLength = host.blockLength;
        GiveBackBlock(std::move(host.block));
    } else if (entry.buffer == nullptr) {
        entry.buffer = SpareBlock();
    }
    host.block = nullptr;
    host.blockLength = 0;
    entry.host = std::move(host);
}

// Ends a handle; its host file is held for the next open of the entry.
void EndHandle(DosHandle& entry) {
    entry.open = false;
    entry.bufferLength = 0;
    HoldFile(entry.place, std::move(entry.host));
    entry.host.file = NoHostFile; // the move took its block
}

} // namespace

void ResetDosFiles() {
    for (DosHandle& entry : Handles()) {
        if (entry.open) {
            HostCloseFile(entry.host.file);
        }
        entry.open = false;
        entry.host = HeldFile{};
        entry.bufferLength = 0;
    }
    DropAhead();
    ReleaseHeldFiles();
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
    FileTarget target;
    if (std::int16_t error = ResolveFile(name, target); error != 0) {
        return error;
    }
    std::int16_t free = FreeHandle();
    if (free < 0) {
        return DosTooManyOpenFiles;
    }
    HeldFile host;
    bool lookedNow = false;
    if (std::int16_t error = OpenEntryFile(target.place, *target.listing, *target.entry, access,
                                           sharing, host, lookedNow);
        error != 0) {
        return error;
    }
    StartHandle(Handles()[static_cast<std::size_t>(free)], target.place, std::move(host), access,
                lookedNow);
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
    EndHandle(*entry);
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
    if (!LookNow(*entry)) {
        return DosDriveNotReady;
    }
    HostTimeToStamp(entry->host.info.modified, date, time);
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
    if (std::int16_t error = HostSetModified(entry->host.file, moment); error != 0) {
        return error;
    }
    entry->host.info.modified = moment;
    return 0;
}

} // namespace korvane
