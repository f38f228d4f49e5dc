// ARJ: the main header at the first byte, then each file's header followed by its data. Every
// header is marked by 60h EAh and its basic header's size (zero ends the archive), and is
// followed by its CRC and by extended headers, each sized by the two bytes before it, up to a
// zero size. A header made on a Unix host holds its moment as seconds since 1970 in universal
// time; every other host's is a DOS local time.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::uint16_t Marker = 0xEA60; // 60h EAh
constexpr std::size_t BasicLongest = 2600;
constexpr std::size_t FixedPartSize = 30; // the part before the name, as files have it
constexpr std::size_t HeaderCrcSize = 4;
constexpr std::size_t ExtendedSizeSize = 2;
constexpr std::size_t BasicRoom = BasicLongest + HeaderCrcSize + ExtendedSizeSize;
constexpr std::uint8_t UnixHost = 2;
constexpr std::uint8_t MainHeaderType = 2;
constexpr std::uint8_t BinaryType = 0;
constexpr std::uint8_t TextType = 1;
constexpr std::uint8_t FolderType = 3;

// Reads one header into basic (BasicRoom bytes) and gives its type: the basic header with its
// CRC and the first extended header's size in one read, as its size gives them; the extended
// headers, which nothing here needs, are stepped over, each read only for the next one's size.
// False where no header stands here or it is damaged.
bool ReadArjHeader(ArchiveFile& file, std::uint8_t* basic, std::uint8_t& type) {
    std::uint8_t start[4];
    if (!ReadExactly(file, start, sizeof start) || Get16(start) != Marker) {
        return false;
    }
    const std::size_t size = Get16(start + 2);
    if (size < FixedPartSize || size > BasicLongest ||
        !ReadExactly(file, basic, size + HeaderCrcSize + ExtendedSizeSize)) {
        return false;
    }
    const std::uint8_t nameAt = basic[0]; // the fixed part's size
    type = basic[6];
    // The name starts behind the fixed part and must end inside the basic header.
    if (nameAt < FixedPartSize || nameAt >= size ||
        std::find(basic + nameAt, basic + size, 0) == basic + size) {
        return false;
    }
    for (std::uint16_t extended = Get16(basic + size + HeaderCrcSize); extended != 0;) {
        std::uint8_t next[ExtendedSizeSize];
        if (!MoveForward(file, extended + HeaderCrcSize) || !ReadExactly(file, next, sizeof next)) {
            return false;
        }
        extended = Get16(next);
    }
    return true;
}

bool FindMainHeader(ArchiveWalk& walk) {
    std::uint8_t basic[BasicRoom];
    std::uint8_t type = 0;
    return FirstHeaderAtStart(walk) && ReadArjHeader(walk.file, basic, type) &&
           type == MainHeaderType;
}

// The next file's header; labels between files are passed over with their data.
bool ReadArjEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t basic[BasicRoom];
    std::uint8_t type = 0;
    while (ReadArjHeader(walk.file, basic, type) && type != MainHeaderType) {
        const std::uint8_t host = basic[3];
        const std::uint32_t moment = Get32(basic + 8);
        const std::uint32_t storedSize = Get32(basic + 12);
        if (type == BinaryType || type == TextType || type == FolderType) {
            TakeZeroEndedName(entry, basic + basic[0], EntryNameRoom); // behind the fixed part
            TakeMoment(entry, moment, host == UnixHost);
            entry.distance = storedSize;
            return true;
        }
        if (!MoveForward(walk.file, storedSize)) {
            return false;
        }
    }
    return false;
}

} // namespace

const ArchiveLayout ArjLayout{.findHeaderAtStart = FindMainHeader, .readEntry = ReadArjEntry};

} // namespace korvane
