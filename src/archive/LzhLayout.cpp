// LZH: entry headers one after another from the first byte, each followed by its data; a zero
// byte ends the archive. Three header levels share the first 22 bytes. Levels 0 and 1 give their
// size in the first byte, a checksum of the rest in the second, and a DOS local time; level 2
// gives the whole header's size in the first two bytes, a moment in universal time, and its name
// in an extended header. Level 1's extended headers stand after the base header and are counted
// in its skip size; level 2's are counted in its header size.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"
#include "dos/DosClock.h"

namespace korvane {

namespace {

constexpr std::size_t CommonSize = 22;
constexpr std::size_t LevelTwoBaseSize = 26;
constexpr std::size_t LevelOneTail = 5;  // data CRC, host, first extended header's size
constexpr std::size_t LevelZeroTail = 2; // data CRC
constexpr std::size_t ExtendedFrame = 3; // type, and the next one's size
constexpr std::uint8_t NameExtension = 0x01;
constexpr std::size_t HeaderRoom = 0xFFFF; // level 2's longest; levels 0 and 1 take 0FFh + 2

struct LzhHeader {
    std::uint8_t level;
    std::size_t size;        // the whole header's
    std::uint8_t checksum;   // levels 0 and 1: of the header's bytes after the second
    std::uint32_t sizeField; // stored size; level 1: stored size and extended headers
    std::uint32_t moment;    // DOS time then date; level 2: seconds since 1970, universal time
    std::size_t nameLength;  // levels 0 and 1: the name follows the common part
};

// A method such as "-lh5-" or "-lzs-" at the third byte marks a header.
bool MarksHeader(const std::uint8_t* bytes) {
    return bytes[2] == '-' && bytes[3] == 'l' && bytes[6] == '-' && bytes[20] <= 2;
}

LzhHeader DecodeLzhHeader(const std::uint8_t* bytes) {
    const std::uint8_t level = bytes[20];
    const std::size_t size = level == 2 ? Get16(bytes) : bytes[0] + std::size_t{2};
    return {level, size, bytes[1], Get32(bytes + 7), Get32(bytes + 15), bytes[21]};
}

// Levels 0 and 1: the base header is read whole, its checksum checked, and the name taken from
// it. Level 1's data and extended headers follow: its size field steps over both.
bool ReadShortLevel(ArchiveFile& file, std::uint8_t* bytes, const LzhHeader& header,
                    ArchiveEntry& entry) {
    const std::size_t tail = header.level == 1 ? LevelOneTail : LevelZeroTail;
    if (header.size < CommonSize + header.nameLength + tail ||
        !ReadExactly(file, bytes + CommonSize, header.size - CommonSize)) {
        return false;
    }
    std::uint8_t sum = 0;
    for (std::size_t at = 2; at < header.size; ++at) {
        sum = static_cast<std::uint8_t>(sum + bytes[at]);
    }
    if (sum != header.checksum) {
        return false;
    }
    TakeName(entry, bytes + CommonSize, header.nameLength);
    TakeDosMoment(entry, header.moment);
    entry.distance = header.sizeField;
    return true;
}

// Level 2: the header is read whole, and its extended headers, each sized by the two bytes
// before it, are walked inside it for the name. Each is at least its frame long, so the walk
// ends.
bool ReadLevelTwo(ArchiveFile& file, std::uint8_t* bytes, const LzhHeader& header,
                  ArchiveEntry& entry) {
    if (header.size < LevelTwoBaseSize ||
        !ReadExactly(file, bytes + CommonSize, header.size - CommonSize)) {
        return false;
    }
    std::size_t at = LevelTwoBaseSize;
    std::size_t next = Get16(bytes + at - 2);
    entry.nameLength = 0;
    while (next != 0) {
        if (next < ExtendedFrame || next > header.size - at) {
            return false;
        }
        if (bytes[at] == NameExtension) {
            TakeName(entry, bytes + at + 1, next - ExtendedFrame);
        }
        at += next;
        next = Get16(bytes + at - 2);
    }
    HostTimeToStamp(header.moment, entry.date, entry.time);
    entry.distance = header.sizeField;
    return true;
}

bool ReadLzhEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    // The end byte is read alone: an archive ends with it at the end of the file, where a longer
    // read would ask the host for more.
    std::uint8_t bytes[HeaderRoom];
    if (!ReadExactly(walk.file, bytes, 1) || bytes[0] == 0 ||
        !ReadExactly(walk.file, bytes + 1, CommonSize - 1) || !MarksHeader(bytes)) {
        return false;
    }
    const LzhHeader header = DecodeLzhHeader(bytes);
    return header.level == 2 ? ReadLevelTwo(walk.file, bytes, header, entry)
                             : ReadShortLevel(walk.file, bytes, header, entry);
}

} // namespace

const ArchiveLayout LzhLayout{NoName, FirstHeaderAtStart, OnlyAtStart, ReadLzhEntry};

} // namespace korvane
