#include "dos/DosFileRoom.h"

#include "dos/Dos.h"
#include "dos/DosReadAhead.h"

#include <utility>

namespace korvane {

namespace {

HostAccess AccessOf(std::uint8_t access) {
    return access == DosAccessRead    ? HostAccess::Read
           : access == DosAccessWrite ? HostAccess::Write
                                      : HostAccess::ReadWrite;
}

// Whether a held file serves an open: reading needs a file the host opened for reading; any
// file takes a stamp.
bool ServesAccess(const HeldFile& held, std::uint8_t access) {
    return access == DosAccessWrite || held.access != HostAccess::Write;
}

// 0, or the error of an open for writing that the host would have refused.
std::int16_t WriteRefusal(const HeldFile& held, std::uint8_t access) {
    const bool writing = access != DosAccessRead;
    return writing && !(held.info.writable && held.info.mayWrite) ? DosAccessDenied : 0;
}

} // namespace

std::int16_t OpenEntryFile(const EntryPlace& place, const DosListing& listing,
                           const DosEntry& entry, std::uint8_t access, std::uint8_t sharing,
                           HeldFile& file, bool& lookedNow) {
    lookedNow = false;
    if (TakeHeldFile(place, file)) {
        if (ServesAccess(file, access)) {
            std::int16_t refused = WriteRefusal(file, access);
            if (refused == 0) {
                refused = HostShareFile(file.file, static_cast<HostSharing>(sharing));
            }
            if (refused != 0) {
                HoldFile(place, std::move(file));
            }
            return refused;
        }
        HoldFile(place, std::move(file));
        file = HeldFile{};
    }
    file.access = AccessOf(access);
    lookedNow = true;
    // The sharing codes are DOS's own, in the host's order.
    return OpenMakingRoom(listing.directory, entry.hostName, file.access,
                          static_cast<HostSharing>(sharing), entry.readWhenListed, file.file,
                          file.info);
}

bool MakeRoomForOpen() {
    const bool aheadKept = AheadAsked() > 0;
    DropAhead();
    return ReleaseHeldFiles() || aheadKept;
}

std::int16_t OpenMakingRoom(const HostDirectory& directory, const std::string& name,
                            HostAccess access, HostSharing sharing, bool followLink, HostFile& file,
                            HostFileInfo& info) {
    const std::int16_t error =
        HostOpenFile(directory, name, access, sharing, followLink, file, info);
    if (error != DosTooManyOpenFiles || !MakeRoomForOpen()) {
        return error;
    }
    return HostOpenFile(directory, name, access, sharing, followLink, file, info);
}

} // namespace korvane
