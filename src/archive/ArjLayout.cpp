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

// Reads one header with its CRC and extended headers into basic (BasicLongest bytes); false
// where none stands here or it is damaged.
bool ReadArjHeader(ArchiveFile& file, std::uint8_t* basic, ArjHeader& header) {
    std::uint8_t start[4];
    if (!ReadExactly(file, start, sizeof start) || Get16(start) != Marker) {
        return false;
    }
    const std::size_t size = Get16(start + 2);
    if (size < FixedPartSize || size > BasicLongest || !ReadExactly(file, basic, size)) {
        return false;
    }
    header = DecodeArjHeader(basic);
    // The name starts behind the fixed part and must end inside the basic header.
    if (header.fixedSize < FixedPartSize || header.fixedSize >= size ||
        std::find(basic + header.fixedSize, basic + size, 0) == basic + size ||
        !ReadOver(file, HeaderCrcSize)) {
        return false;
    }
    for (;;) {
        std::uint8_t extended[2];
        if (!ReadExactly(file, extended, sizeof extended)) {
            return false;
        }
        if (Get16(extended) == 0) {
            return true;
        }
        if (!ReadOver(file, Get16(extended) + HeaderCrcSize)) {
            return false;
        }
    }
}

bool IsFile(const ArjHeader& header) {
    return header.type == BinaryType || header.type == TextType || header.type == FolderType;
}

// The main header, at the first byte.
bool FindMainHeader(ArchiveWalk& walk) {
    std::uint8_t basic[BasicLongest];
    ArjHeader header{};
    return FirstHeaderAtStart(walk) && ReadArjHeader(walk.file, basic, header) &&
           header.type == MainHeaderType;
}

// The next file's header; labels between files are passed over.
bool ReadArjEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    std::uint8_t basic[BasicLongest];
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
