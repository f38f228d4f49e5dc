// LZH: entry headers one after another from the first byte, each followed by its data; a zero
// byte ends the archive. Three header levels share the first 22 bytes. Levels 0 and 1 give their
// size in the first byte, a checksum of the rest in the second, and a DOS local time; level 2
// gives the whole header's size in the first two bytes, a moment in universal time, and its name
// in an extended header. Level 1's extended headers stand after the base header and are counted
// in its skip size; level 2's are counted in its header size.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

namespace korvane {

namespace {

constexpr std::size_t CommonSize = 22;
constexpr std::size_t LevelTwoBaseSize = 26;
constexpr std::size_t LevelOneTail = 5;  // data CRC, host, first extended header's size
constexpr std::size_t LevelZeroTail = 2; // data CRC
constexpr std::size_t ExtendedFrame = 3; // type, and the next one's size
constexpr std::uint8_t NameExtension = 0x01;
constexpr std::size_t HeaderRoom = 0xFFFF; // level 2's longest; levels 0 and 1 take 0FFh + 2

// A method such as "-lh5-" or "-lzs-" at the third byte marks a header.
bool MarksHeader(const std::uint8_t* bytes) {
    return bytes[2] == '-' && bytes[3] == 'l' && bytes[6] == '-' && bytes[20] <= 2;
}

// Levels 0 and 1: the name follows the common part, and the checksum covers the bytes after
// the second.
bool TakeBaseName(const std::uint8_t* bytes, std::size_t size, ArchiveEntry& entry) {
    std::uint8_t sum = 0;
    for (std::size_t at = 2; at < size; ++at) {
        sum = static_cast<std::uint8_t>(sum + bytes[at]);
    }
    if (sum != bytes[1]) {
        return false;
    }
    TakeName(entry, bytes + CommonSize, bytes[21]);
    return true;
}

// Level 2: the extended headers, each sized by the two bytes before it, are walked inside the
// header for the name. Each is at least its frame long, so the walk ends.
bool TakeExtendedName(const std::uint8_t* bytes, std::size_t size, ArchiveEntry& entry) {
    entry.nameLength = 0;
    for (std::size_t at = LevelTwoBaseSize, next = Get16(bytes + at - 2); next != 0;
         at += next, next = Get16(bytes + at - 2)) {
        if (next < ExtendedFrame || next > size - at) {
            return false;
        }
        if (bytes[at] == NameExtension) {
            TakeName(entry, bytes + at + 1, next - ExtendedFrame);
        }
    }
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
    const std::uint8_t level = bytes[20];
    const bool levelTwo = level == 2;
    const std::size_t size = levelTwo ? Get16(bytes) : bytes[0] + std::size_t{2};
    // Levels 0 and 1 hold the name, as long as the byte before it says, ahead of their tail.
    const std::size_t tail = level == 1 ? LevelOneTail : LevelZeroTail;
    const std::size_t smallest = levelTwo ? LevelTwoBaseSize : CommonSize + bytes[21] + tail;
    // The header is read whole.
    if (size < smallest || !ReadExactly(walk.file, bytes + CommonSize, size - CommonSize) ||
        !(levelTwo ? TakeExtendedName(bytes, size, entry) : TakeBaseName(bytes, size, entry))) {
        return false;
    }
    TakeMoment(entry, Get32(bytes + 15), levelTwo);
    // The stored size; level 1's counts the extended headers behind the base header too.
    entry.distance = Get32(bytes + 7);
    return true;
}

} // namespace

const ArchiveLayout LzhLayout{.readEntry = ReadLzhEntry};

} // namespace korvane
