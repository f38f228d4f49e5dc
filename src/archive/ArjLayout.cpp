// ARJ: the main header at the first byte, then each file's header followed by its data. Every
// header is marked by 60h EAh and its basic header's size (zero ends the archive), and is
// followed by its CRC and by extended headers, each sized by the two bytes before it, up to a
// zero size. A header made on a Unix host holds its moment as seconds since 1970 in universal
// time; every other host's is a DOS local time.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"
#include "dos/DosClock.h"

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

struct ArjHeader {
    std::uint8_t fixedSize; // where the name starts
    std::uint8_t host;
    std::uint8_t type;
    std::uint32_t moment;
    std::uint32_t storedSize;
};

ArjHeader DecodeArjHeader(const std::uint8_t* basic) {
    return {basic[0], basic[3], basic[6], Get32(basic + 8), Get32(basic + 12)};
}

// Reads one header into basic (BasicRoom bytes): the basic header with its CRC and the first
// extended header's size in one read, as its size gives them; the extended headers, which
// nothing here needs, are stepped over, each read only for the next one's size. False where no
// header stands here or it is damaged.
bool ReadArjHeader(ArchiveFile& file, std::uint8_t* basic, ArjHeader& header) {
    std::uint8_t start[4];
    if (!ReadExactly(file, start, sizeof start) || Get16(start) != Marker) {
        return false;
    }
    const std::size_t size = Get16(start + 2);
    if (size < FixedPartSize || size > BasicLongest ||
        !ReadExactly(file, basic, size + HeaderCrcSize + ExtendedSizeSize)) {
        return false;
    }
    header = DecodeArjHeader(basic);
    // The name starts behind the fixed part and must end inside the basic header.
    if (header.fixedSize < FixedPartSize || header.fixedSize >= size ||
        std::find(basic + header.fixedSize, basic + size, 0) == basic + size) {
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

bool IsFile(const ArjHeader& header) {
    return header.type == BinaryType || header.type == TextType || header.type == FolderType;
}

// The main header, at the first byte.
bool FindMainHeader(ArchiveWalk& walk) {
    std::uint8_t basic[BasicRoom];
    ArjHeader header{};
    return FirstHeaderAtStart(walk) && ReadArjHeader(walk.file, basic, header) &&
           header.type == MainHeaderType;
}

// The next file's header; labels between files are passed over.
bool ReadArjEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t basic[BasicRoom];
    ArjHeader header{};
    do {
        if (!ReadArjHeader(walk.file, basic, header) || header.type == MainHeaderType) {
            return false;
        }
    } while (!IsFile(header) && MoveForward(walk.file, header.storedSize));
    if (!IsFile(header)) {
        return false;
    }
    TakeZeroEndedName(entry, basic + header.fixedSize, EntryNameRoom);
    if (header.host == UnixHost) {
        HostTimeToStamp(header.moment, entry.date, entry.time);
    } else {
        TakeDosMoment(entry, header.moment);
    }
    entry.distance = header.storedSize;
    return true;
}

} // namespace

const ArchiveLayout ArjLayout{NoName, FindMainHeader, OnlyAtStart, ReadArjEntry};

} // namespace korvane
