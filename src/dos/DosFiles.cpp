// File handles: thin DOS entry points over the entries they opened (DosOpened.h). Each handle
// keeps its access and its own position; its file serves reads from its block, so a walk that
// reads a few bytes and moves on costs few system calls, and a move costs none. A handle's file
// is held when it closes, for the next open of the same entry.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosOpened.h"
#include "dos/DosSystem.h"
#include "host/HostFiles.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvane {

namespace {

constexpr std::size_t HandleCount = 20; // DOS's default; 0 to 4 are standard
constexpr std::int16_t FirstFileHandle = 5;

// Open while its file is.
struct DosHandle {
    OpenedFile opened;
    std::uint8_t access = DosAccessRead;
    std::uint64_t position = 0;
};

std::array<DosHandle, HandleCount> Handles;

DosHandle* HandleOf(std::int16_t handle) {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle) >= HandleCount) {
        return nullptr;
    }
    DosHandle& entry = Handles[static_cast<std::size_t>(handle)];
    return entry.opened.file != NoHostFile ? &entry : nullptr;
}

// The open handle an operation is on, or the error it gives: 21 where it meets a device error.
std::int16_t Operand(std::int16_t handle, DosHandle*& entry) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    entry = HandleOf(handle);
    return entry == nullptr ? DosInvalidHandle : 0;
}

} // namespace

void ResetDosFiles() {
    for (DosHandle& entry : Handles) {
        if (entry.opened.file != NoHostFile) {
            HostCloseFile(entry.opened.file);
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
    auto free =
        std::find_if(Handles.begin() + FirstFileHandle, Handles.end(),
                     [](const DosHandle& entry) { return entry.opened.file == NoHostFile; });
    if (free == Handles.end()) {
        return DosTooManyOpenFiles;
    }
    if (std::int16_t error = OpenEntry(place, access, sharing, free->opened)) {
        return error;
    }
    free->access = access;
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
    std::size_t got = 0;
    const std::int16_t error = ReadOpened(entry->opened, entry->position, buffer, count, got);
    read = static_cast<std::uint16_t>(got);
    return error;
}

std::int16_t DosClose(std::int16_t handle) {
    bool deviceError = TakeDeviceError();
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return deviceError ? DosDriveNotReady : DosInvalidHandle;
    }
    CloseOpened(std::move(entry->opened));
    *entry = DosHandle{};
    return deviceError ? DosDriveNotReady : 0;
}

std::int16_t DosGetFileStamp(std::int16_t handle, std::uint16_t& date, std::uint16_t& time) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    if (!LookNow(entry->opened)) {
        return DosDriveNotReady;
    }
    HostTimeToStamp(entry->opened.info.modified, date, time);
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
    if (std::int16_t error = HostSetModified(entry->opened.file, moment); error != 0) {
        return error;
    }
    entry->opened.info.modified = moment;
    return 0;
}

} // namespace korvane
