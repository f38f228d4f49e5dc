// Where the host file of an open comes from: the one held for its entry (the file a search looked
// at, or the last handle of it read), else one the host opens now. Descriptors the DOS view keeps
// for later, the files read ahead and the file held for its entry's next open, give way to an
// open that the host refused for want of them: a run that can open one file at a time opens every
// file it needs. (A listing's own directory is kept only where the host had a descriptor to
// spare, after the one the listing was read through.)
#pragma once

#include "dos/DosHeldFiles.h"
#include "dos/DosView.h"
#include "host/HostFiles.h"

#include <cstdint>
#include <string>

namespace korvane {

// The host file for an open of a listing's entry with DOS's access and sharing codes, or the DOS
// error. lookedNow tells whether the look in file.info was made by this open.
std::int16_t OpenEntryFile(const EntryPlace& place, const DosListing& listing,
                           const DosEntry& entry, std::uint8_t access, std::uint8_t sharing,
                           HeldFile& file, bool& lookedNow);

// Closes what the view keeps for later; false when nothing was kept.
bool MakeRoomForOpen();

// HostOpenFile, made again once room is made where the host had no descriptor to give.
std::int16_t OpenMakingRoom(const HostDirectory& directory, const std::string& name,
                            HostAccess access, HostSharing sharing, bool followLink, HostFile& file,
                            HostFileInfo& info);

} // namespace korvane
