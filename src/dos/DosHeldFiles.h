// Host files the DOS view keeps open between two opens of the same entry. A redate opens its
// archive twice: the walk reads it and closes it, then the stamping step opens it again. The
// descriptor the walk read through is kept when its handle closes and handed back to the next
// open of that entry, so the stamp lands on the very file that was read (whatever the name has
// come to point to since), and one host open serves both. A search's look at a file is such an
// open too, kept for the walk.
#pragma once

#include "host/HostFiles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvane {

// An entry of a listing, by numbers that stay valid for the run.
struct EntryPlace {
    std::uint32_t listing = 0;
    std::uint32_t entry = 0;
    bool operator==(const EntryPlace&) const = default;
};

// A handle's read buffer, and the first bytes of a file read ahead.
inline constexpr std::size_t FileBlockSize = 32 * 1024;
using FileBlock = std::array<std::uint8_t, FileBlockSize>;

// An entry opened: its host file, what the host says it is, and its first block where that was
// read ahead. A search yields one for the entry it found; the walk reads it and the stamp is set
// on it.
struct HeldFile {
    HostFile file = NoHostFile;
    HostAccess access = HostAccess::Read; // as the host opened it
    HostFileInfo info;                    // the look at it when it was opened
    std::unique_ptr<FileBlock> block;     // its first bytes, when they were read ahead
    std::size_t blockLength = 0;
};

// The file held for an entry, handed over: it is no longer held. False when none is.
bool TakeHeldFile(const EntryPlace& place, HeldFile& held);
// Keeps a file for the next open of its entry; the file held before is closed.
void HoldFile(const EntryPlace& place, HeldFile&& held);
// Closes every held file; false when none was held.
bool ReleaseHeldFiles();

// Blocks are made once and passed on: a spare one, or a new one when none is spare.
std::unique_ptr<FileBlock> SpareBlock();
void GiveBackBlock(std::unique_ptr<FileBlock> block);

} // namespace korvane
