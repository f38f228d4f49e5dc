// ZOO: an archive header that gives where the first directory entry stands; each entry gives
// where the next one stands, and one that gives none ends the chain. The walk only goes forward:
// an entry that names a place behind it (or itself) is the last. Deleted entries are passed over.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::uint32_t Tag = 0xFDC4A7DC;
constexpr std::size_t ArchiveHeaderSize = 34;
constexpr std::size_t EntrySize = 51;
constexpr std::size_t NameSize = 13;

struct ZooEntry {
    std::uint32_t tag;
    std::uint32_t next;
    std::uint16_t date;
    std::uint16_t time;
    std::uint32_t originalSize;
    std::uint32_t storedSize;
    bool deleted;
    const std::uint8_t* name;
};

ZooEntry DecodeZooEntry(const std::uint8_t* bytes) {
    return {Get32(bytes),      Get32(bytes + 6),  Get16(bytes + 14), Get16(bytes + 16),
            Get32(bytes + 20), Get32(bytes + 24), bytes[30] == 1,    bytes + 38};
}

// Whether the walk has met an entry that names no place ahead of it.
bool ChainEnded = false;

// The archive header at the first byte gives the first entry's place, and its negation.
bool FindFirstDirectoryEntry(ArchiveFile& file) {
    std::uint8_t bytes[ArchiveHeaderSize];
    if (!FirstHeaderAtStart(file) || !ReadExactly(file, bytes, sizeof bytes) ||
        Get32(bytes + 20) != Tag) {
        return false;
    }
    const std::uint32_t first = Get32(bytes + 24);
    if (static_cast<std::uint32_t>(first + Get32(bytes + 28)) != 0 || first < file.position) {
        return false;
    }
    return MoveForward(file, first - file.position);
}

// Reads the entry here; false where none is, where it ends the chain, or where the chain
// reached its last entry before.
bool ReadChainEntry(ArchiveFile& file, ZooEntry& entry, std::uint8_t* bytes) {
    if (ChainEnded || !ReadExactly(file, bytes, EntrySize)) {
        return false;
    }
    entry = DecodeZooEntry(bytes);
    if (entry.tag != Tag || entry.next == 0) {
        return false;
    }
    ChainEnded = entry.next < file.position;
    return true;
}

// The distance from behind the entry to the next one, where the chain goes on.
std::uint64_t DistanceToNext(const ArchiveFile& file, const ZooEntry& entry) {
    return ChainEnded ? 0 : entry.next - file.position;
}

bool ReadZooEntry(ArchiveFile& file, ArchiveEntry& entry) {
    std::uint8_t bytes[EntrySize];
    ZooEntry zoo{};
    do {
        if (!ReadChainEntry(file, zoo, bytes)) {
            return false;
        }
    } while (zoo.deleted && MoveForward(file, DistanceToNext(file, zoo)));
    if (zoo.deleted) {
        return false;
    }
    entry.nameLength = 0;
    while (entry.nameLength < NameSize && zoo.name[entry.nameLength] != 0) {
        entry.name[entry.nameLength] = zoo.name[entry.nameLength];
        ++entry.nameLength;
    }
    entry.date = zoo.date;
    entry.time = zoo.time;
    entry.storedSize = zoo.storedSize;
    entry.originalSize = zoo.originalSize;
    entry.distance = DistanceToNext(file, zoo);
    return true;
}

bool NoName(const ByteString&) {
    return false;
}

void ForgetChain() {
    ChainEnded = false;
}

} // namespace

const ArchiveLayout ZooLayout{NoName, FindFirstDirectoryEntry, ReadZooEntry, ForgetChain};

} // namespace korvane
