#include "dos/DosOpened.h"

#include "dos/Dos.h"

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
    EntryPlace heldPlace;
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
    return Opened.held.file != NoHostFile && Opened.heldPlace == place &&
           (access == DosAccessWrite || Opened.held.access != HostAccess::Write);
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
    OpenedFile file;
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
    HoldFile(place, std::move(file));
    return 0;
}

std::int16_t OpenEntry(const EntryPlace& place, const DosListing& listing, const DosEntry& entry,
                       std::uint8_t access, std::uint8_t sharing, OpenedFile& file,
                       bool& lookedNow) {
    lookedNow = false;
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
        return 0;
    }
    lookedNow = true;
    file.access = static_cast<HostAccess>(access);
    return OpenMakingRoom(listing, entry, static_cast<HostSharing>(sharing), entry.readWhenListed,
                          file);
}

void HoldFile(const EntryPlace& place, OpenedFile&& file) {
    ReleaseHeld();
    // A held file is in nobody's way: the open it is handed to shares it as that open asks.
    HostShareFile(file.file, HostSharing::DenyNone);
    Opened.heldPlace = place;
    Opened.held = std::move(file);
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
