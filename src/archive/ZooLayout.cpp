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

struct ZooArchiveHeader {
    std::uint32_t tag;
    std::uint32_t first;   // where the first entry stands
    std::uint32_t negated; // its negation
};

ZooArchiveHeader DecodeArchiveHeader(const std::uint8_t* bytes) {
    return {Get32(bytes + 20), Get32(bytes + 24), Get32(bytes + 28)};
}

struct ZooEntry {
    std::uint32_t tag;
    std::uint32_t next;
    std::uint16_t date;
    std::uint16_t time;
    bool deleted;
    const std::uint8_t* name;
};

ZooEntry DecodeZooEntry(const std::uint8_t* bytes) {
    return {Get32(bytes),      Get32(bytes + 6), Get16(bytes + 14),
            Get16(bytes + 16), bytes[30] == 1,   bytes + 38};
}

// The archive header at the first byte gives the first entry's place, and its negation.
bool FindFirstDirectoryEntry(ArchiveWalk& walk) {
    std::uint8_t bytes[ArchiveHeaderSize];
    if (!FirstHeaderAtStart(walk) || !ReadExactly(walk.file, bytes, sizeof bytes)) {
        return false;
    }
    const ZooArchiveHeader header = DecodeArchiveHeader(bytes);
    const std::uint64_t here = walk.file.position;
    if (header.tag != Tag || static_cast<std::uint32_t>(header.first + header.negated) != 0 ||
        header.first < here) {
        return false;
    }
    return MoveForward(walk.file, header.first - here);
}

// Reads the entry here; false where none is, where it ends the chain, or where the chain
// reached its last entry before.
bool ReadChainEntry(ArchiveWalk& walk, ZooEntry& entry, std::uint8_t* bytes) {
    if (walk.zooChainEnded || !ReadExactly(walk.file, bytes, EntrySize)) {
        return false;
    }
    entry = DecodeZooEntry(bytes);
    if (entry.tag != Tag || entry.next == 0) {
        return false;
    }
    walk.zooChainEnded = entry.next < walk.file.position;
    return true;
}

// The distance from behind the entry to the next one, where the chain goes on.
std::uint64_t DistanceToNext(const ArchiveWalk& walk, const ZooEntry& entry) {
    return walk.zooChainEnded ? 0 : entry.next - walk.file.position;
}

bool ReadZooEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t bytes[EntrySize];
    ZooEntry zoo{};
    do {
        if (!ReadChainEntry(walk, zoo, bytes)) {
            return false;
        }
    } while (zoo.deleted && MoveForward(walk.file, DistanceToNext(walk, zoo)));
    if (zoo.deleted) {
        return false;
    }
    TakeZeroEndedName(entry, zoo.name, NameSize);
    entry.date = zoo.date;
    entry.time = zoo.time;
    entry.distance = DistanceToNext(walk, zoo);
    return true;
}

} // namespace

const ArchiveLayout ZooLayout{NoName, FindFirstDirectoryEntry, OnlyAtStart, ReadZooEntry};

} // namespace korvane
