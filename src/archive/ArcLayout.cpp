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

bool ReadArcEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t bytes[LongHeaderSize];
    if (!ReadExactly(walk.file, bytes, ShortHeaderSize)) {
        return false;
    }
    const std::uint8_t method = bytes[1];
    const std::uint8_t* name = bytes + 2;
    // 1Ah 1Ah ends the archive, and a name begins with a printable character other than blank.
    if (bytes[0] != Marker || method == Marker || name[0] < 0x21 || name[0] > 0x7E) {
        return false;
    }
    // The long header's original size is read, though not needed, so the data follows.
    if (method != ShortHeaderMethod &&
        !ReadExactly(walk.file, bytes + ShortHeaderSize, LongHeaderSize - ShortHeaderSize)) {
        return false;
    }
    TakeZeroEndedName(entry, name, NameLongest);
    entry.distance = Get32(bytes + 15); // the stored size
    entry.date = Get16(bytes + 19);
    entry.time = Get16(bytes + 21);
    return true;
}

} // namespace

const ArchiveLayout ArcLayout{.readEntry = ReadArcEntry};

} // namespace korvane
