/*
 * Opens a host file and, when too many files are open, gives up what is being kept open or read
 * ahead and tries once more.
 */
#include "platform/DosFileRoom.h"

#include "platform/Dos.h"
#include "platform/DosHeldFiles.h"
#include "platform/DosReadAhead.h"

namespace korvane {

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
    // The second attempt's result stands, even if it is the same error, so this cannot loop.
    if (error != DosTooManyOpenFiles || !MakeRoomForOpen()) {
        return error;
    }
    return HostOpenFile(directory, name, access, sharing, followLink, file, info);
}

} // namespace korvane
