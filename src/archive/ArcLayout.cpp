// ARC: entry headers one after another from the first byte, each marked by 1Ah and followed by
// its data. The method-1 header is the short one: it has no original size.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

namespace korvane {

namespace {

constexpr std::uint8_t Marker = 0x1A;
constexpr std::uint8_t ShortHeaderMethod = 1;
constexpr std::size_t ShortHeaderSize = 25;
constexpr std::size_t LongHeaderSize = 29;
constexpr std::size_t NameLongest = 12;

struct ArcHeader {
    std::uint8_t marker;
    std::uint8_t method;
    const std::uint8_t* name;
    std::uint32_t storedSize;
    std::uint16_t date;
    std::uint16_t time;
};

ArcHeader DecodeArcHeader(const std::uint8_t* bytes) {
    return {bytes[0], bytes[1], bytes + 2, Get32(bytes + 15), Get16(bytes + 19), Get16(bytes + 21)};
}

bool AnyName(const ByteString&) {
    return true;
}

bool ReadArcEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t bytes[LongHeaderSize];
    if (!ReadExactly(walk.file, bytes, ShortHeaderSize)) {
        return false;
    }
    const ArcHeader header = DecodeArcHeader(bytes);
    // 1Ah 1Ah ends the archive, and a name begins with a printable character other than blank.
    if (header.marker != Marker || header.method == Marker || header.name[0] < 0x21 ||
        header.name[0] > 0x7E) {
        return false;
    }
    // The long header's original size is read, though not needed, so the data follows.
    if (header.method != ShortHeaderMethod &&
        !ReadExactly(walk.file, bytes + ShortHeaderSize, LongHeaderSize - ShortHeaderSize)) {
        return false;
    }
    TakeZeroEndedName(entry, header.name, NameLongest);
    entry.date = header.date;
    entry.time = header.time;
    entry.distance = header.storedSize;
    return true;
}

} // namespace

const ArchiveLayout ArcLayout{AnyName, FirstHeaderAtStart, OnlyAtStart, ReadArcEntry};

} // namespace korvane
