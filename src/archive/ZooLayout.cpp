// ZOO: an archive header that gives where the first directory entry stands; each entry gives
// where the next one stands, and one that gives none ends the chain. The walk only goes forward:
// an entry that names a place behind it (or itself) is the last. Deleted entries are passed over.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

namespace korvane {

namespace {

constexpr std::uint32_t Tag = 0xFDC4A7DC;
constexpr std::size_t ArchiveHeaderSize = 34;
constexpr std::size_t EntrySize = 51;
constexpr std::size_t NameSize = 13;
constexpr std::uint8_t Deleted = 1;

// The archive header at the first byte gives the first entry's place, and its negation.
bool FindFirstDirectoryEntry(ArchiveWalk& walk) {
    std::uint8_t bytes[ArchiveHeaderSize];
    if (!FirstHeaderAtStart(walk) || !ReadExactly(walk.file, bytes, sizeof bytes)) {
        return false;
    }
    const std::uint32_t first = Get32(bytes + 24);
    const std::uint32_t negated = Get32(bytes + 28);
    const std::uint64_t here = walk.file.position;
    if (Get32(bytes + 20) != Tag || static_cast<std::uint32_t>(first + negated) != 0 ||
        first < here) {
        return false;
    }
    return MoveForward(walk.file, first - here);
}

// The entry here, or the next one that is not deleted; false where the chain ends first.
bool ReadZooEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t bytes[EntrySize];
    while (!walk.zooChainEnded && ReadExactly(walk.file, bytes, EntrySize) && Get32(bytes) == Tag) {
        const std::uint32_t next = Get32(bytes + 6);
        if (next == 0) {
            return false;
        }
        walk.zooChainEnded = next < walk.file.position;
        const std::uint64_t distance = walk.zooChainEnded ? 0 : next - walk.file.position;
        if (bytes[30] != Deleted) {
            TakeZeroEndedName(entry, bytes + 38, NameSize);
            entry.date = Get16(bytes + 14);
            entry.time = Get16(bytes + 16);
            entry.distance = distance;
            return true;
        }
        if (!MoveForward(walk.file, distance)) {
            return false;
        }
    }
    return false;
}

} // namespace

const ArchiveLayout ZooLayout{.findHeaderAtStart = FindFirstDirectoryEntry,
                              .readEntry = ReadZooEntry};

} // namespace korvane
