#include "dos/DosOpened.h"

#include "dos/Dos.h"
#include "dos/DosSystem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>

namespace korvane {

namespace {

struct AheadSlot {
    EntryPlace place;
    std::unique_ptr<FileBlock> block; // the host reads into it until the slot is taken
};

// One file held: a wildcard run is done with an archive before the search opens the next.
struct OpenedState {
    std::deque<AheadSlot> ahead; // the oldest first, as the host takes them
    OpenedFile held;
};

OpenedState Opened;

bool ReleaseHeld() {
    if (Opened.held.file == NoHostFile) {
        return false;
    }
    HostCloseFile(Opened.held.file);
    Opened.held = OpenedFile{};
    return true;
}

// HostOpenFile, made again once room is made where the host had no descriptor to give.
std::int16_t OpenMakingRoom(const DosListing& listing, const DosEntry& entry, HostSharing sharing,
                            bool followLink, OpenedFile& file) {
    std::int16_t error = 0;
    do {
        error = HostOpenFile(listing.directory, entry.hostName, file.access, sharing, followLink,
                             file.file, file.info);
    } while (error == DosTooManyOpenFiles && MakeRoomForOpen());
    return error;
}

// Whether the file held is the entry's and serves the access: a read needs a file the host
// opened for reading; any file takes a stamp.
bool HeldServes(const EntryPlace& place, std::uint8_t access) {
    return Opened.held.file != NoHostFile && Opened.held.place == place &&
           (access == DosAccessWrite || Opened.held.access != HostAccess::Write);
}

// Keeps a file for the next open of its entry; the file held before is closed.
void HoldFile(OpenedFile&& file) {
    ReleaseHeld();
    // A held file is in nobody's way: the open it is handed to shares it as that open asks.
    HostShareFile(file.file, HostSharing::DenyNone);
    Opened.held = std::move(file);
}

} // namespace

bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry) {
    auto block = std::make_unique_for_overwrite<FileBlock>();
    if (!HostAskAhead(listing.directory, entry.hostName, block->data(), FileBlockSize)) {
        return false;
    }
    Opened.ahead.push_back({place, std::move(block)});
    return true;
}

std::size_t AheadAsked() {
    return Opened.ahead.size();
}

bool NextAheadIs(const EntryPlace& place) {
    return !Opened.ahead.empty() && Opened.ahead.front().place == place;
}

void DropAhead() {
    HostDropAhead();
    Opened.ahead.clear();
}

std::int16_t OpenFound(const EntryPlace& place, const DosListing& listing, const DosEntry& entry,
                       HostFileInfo& info) {
    OpenedFile file{place};
    if (NextAheadIs(place)) {
        const HostAheadResult result = HostTakeAhead();
        file.block = std::move(Opened.ahead.front().block);
        Opened.ahead.pop_front();
        if (result.error != 0) {
            return result.error;
        }
        file.file = result.file;
        file.info = result.info;
        file.blockLength = result.read > 0 ? static_cast<std::size_t>(result.read) : 0;
    } else if (std::int16_t error =
                   OpenMakingRoom(listing, entry, HostSharing::DenyNone, false, file)) {
        return error;
    }
    info = file.info;
    HoldFile(std::move(file));
    return 0;
}

std::int16_t OpenNamed(const ByteString& name, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    EntryPlace place;
    const std::int16_t error = ResolveFile(name, place);
    return error != 0 ? error : OpenEntry(place, access, sharing, file);
}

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

std::int16_t OpenEntry(const EntryPlace& place, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file) {
    // DOS's access and sharing codes are the host's, in the same order.
    if (HeldServes(place, access)) {
        const HostFileInfo& held = Opened.held.info;
        if (access != DosAccessRead && !(held.writable && held.mayWrite)) {
            return DosAccessDenied; // as the host would refuse it
        }
        if (std::int16_t refused =
                HostShareFile(Opened.held.file, static_cast<HostSharing>(sharing))) {
            return refused;
        }
        file = std::exchange(Opened.held, OpenedFile{});
        file.lookedNow = false;
        return 0;
    }
    const DosListing& listing = *ListingByNumber(place.listing);
    const DosEntry& entry = listing.entries[place.entry];
    file = OpenedFile{place, NoHostFile, static_cast<HostAccess>(access), {}, true};
    return OpenMakingRoom(listing, entry, static_cast<HostSharing>(sharing), entry.readWhenListed,
                          file);
}

std::int16_t ReadOpened(OpenedFile& file, std::uint64_t& position, std::uint8_t* buffer,
                        std::size_t count, std::size_t& read) {
    read = 0;
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    while (read < count && position <= static_cast<std::uint64_t>(LLONG_MAX)) {
        const std::uint64_t offset = position - file.blockStart;
        if (position < file.blockStart || offset >= file.blockLength) {
            if (file.block == nullptr) {
                file.block = std::make_unique_for_overwrite<FileBlock>();
            }
            const long filled = HostReadAt(file.file, file.block->data(), FileBlockSize, position);
            file.blockStart = position;
            file.blockLength = filled > 0 ? static_cast<std::size_t>(filled) : 0;
            if (filled <= 0) {
                return filled < 0 && read == 0 ? DosDriveNotReady : 0;
            }
            continue;
        }
        const std::size_t take = std::min<std::uint64_t>(count - read, file.blockLength - offset);
        std::memcpy(buffer + read, file.block->data() + offset, take);
        read += take;
        position += take;
    }
    return 0;
}

bool LookNow(OpenedFile& file) {
    if (!file.lookedNow) {
        file.lookedNow = HostLookAtOpenFile(file.file, file.info);
    }
    return file.lookedNow;
}

void CloseOpened(OpenedFile&& file) {
    file.block.reset();
    file.blockLength = 0;
    HoldFile(std::move(file));
}

bool MakeRoomForOpen() {
    const bool aheadKept = !Opened.ahead.empty();
    DropAhead();
    return ReleaseHeld() || aheadKept;
}

void ResetOpenedFiles() {
    MakeRoomForOpen();
}

} // namespace korvane
