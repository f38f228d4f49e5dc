#include "archive/ZipCentralDirectory.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace korvane {

namespace {

constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t Zip64EndSignature = 0x06064B50;
constexpr std::uint32_t RecordSignature = 0x02014B50;
constexpr std::uint16_t Zip64Tag = 0x0001;
constexpr std::size_t EndSize = 22;
constexpr std::size_t LocatorSize = 20;
constexpr std::size_t Zip64EndSize = 56;
constexpr std::size_t RecordSize = 46;
constexpr std::size_t LongestComment = 0xFFFF;
constexpr std::size_t Window = 0x20000; // more than a record, its name, its extra or its comment
constexpr std::size_t LongestTail = EndSize + LongestComment + LocatorSize;
constexpr std::size_t ShortTail = TailSize; // where reading ahead has read it

struct EndRecord {
    std::uint32_t signature;
    std::uint16_t entries;
    std::uint32_t size;
    std::uint32_t start;
    std::uint16_t commentLength;
};

EndRecord DecodeEndRecord(const std::uint8_t* bytes) {
    return {Get32(bytes), Get16(bytes + 10), Get32(bytes + 12), Get32(bytes + 16),
            Get16(bytes + 20)};
}

struct Zip64Locator {
    std::uint32_t signature;
    std::uint64_t endOffset;
};

Zip64Locator DecodeLocator(const std::uint8_t* bytes) {
    return {Get32(bytes), Get64(bytes + 8)};
}

struct Zip64EndRecord {
    std::uint32_t signature;
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t start;
};

Zip64EndRecord DecodeZip64End(const std::uint8_t* bytes) {
    return {Get32(bytes), Get64(bytes + 32), Get64(bytes + 40), Get64(bytes + 48)};
}

struct CentralRecord {
    std::uint32_t signature;
    std::uint32_t storedSize;
    std::uint32_t originalSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
    std::uint16_t commentLength;
    std::uint32_t localOffset;
};

CentralRecord DecodeCentralRecord(const std::uint8_t* bytes) {
    return {Get32(bytes),      Get32(bytes + 20), Get32(bytes + 24), Get16(bytes + 28),
            Get16(bytes + 30), Get16(bytes + 32), Get32(bytes + 42)};
}

bool ReadAt(ArchiveFile& file, std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    return MoveTo(file, at) && ReadExactly(file, buffer, count);
}

// Where the central directory lies and how many records it holds, as the end records say.
struct DirectoryPlace {
    std::uint64_t start;
    std::uint64_t size;
    std::uint64_t entries;
    std::uint64_t fileSize;
    // Where the record that follows the directory (the end record, or the ZIP64 end record)
    // really stands in the file.
    std::uint64_t directoryEnd;
    // How much later than the end records say the directory, and each local header it points
    // to, really stands.
    std::uint64_t shift;
};

bool ReadZip64End(ArchiveFile& file, std::uint64_t at, Zip64EndRecord& end) {
    std::uint8_t bytes[Zip64EndSize];
    if (!ReadAt(file, at, bytes, sizeof bytes)) {
        return false;
    }
    end = DecodeZip64End(bytes);
    return end.signature == Zip64EndSignature;
}

// The ZIP64 end record, which the locator just before the end record points to, gives the
// numbers that the end record has no room for. Where data was put before the archive without
// fixing its offsets, the locator points short of it, and it is found where it is written:
// just before the locator.
void ApplyZip64End(ArchiveFile& file, const Zip64Locator& locator, std::uint64_t locatorAt,
                   DirectoryPlace& place) {
    if (locator.signature != Zip64LocatorSignature) {
        return;
    }
    Zip64EndRecord end{};
    std::uint64_t at = locator.endOffset;
    if (!ReadZip64End(file, at, end)) {
        at = locatorAt - Zip64EndSize;
        if (locatorAt < Zip64EndSize || !ReadZip64End(file, at, end)) {
            return;
        }
    }
    place.entries = end.entries;
    place.size = end.size;
    place.start = end.start;
    place.directoryEnd = at;
}

// An end record is the real one when its comment reaches exactly to the end of the file and
// the directory it names ends where it (or the ZIP64 records before it) begins: a comment can
// itself hold the end record's signature.
bool IsTheEnd(const std::vector<std::uint8_t>& tail, std::size_t at, std::uint64_t tailStart) {
    const EndRecord end = DecodeEndRecord(&tail[at]);
    if (at + EndSize + end.commentLength != tail.size()) {
        return false;
    }
    const bool zip64 = at >= LocatorSize &&
                       DecodeLocator(&tail[at - LocatorSize]).signature == Zip64LocatorSignature;
    return zip64 || std::uint64_t{end.start} + end.size == tailStart + at;
}

// Finds the end record among the file's last tailSize bytes, searching backwards over a comment.
// Without one that fits, the last signature found counts (where onlyFitting is not asked): some
// writers leave bytes after the comment, or give a wrong comment length.
bool SearchTail(ArchiveFile& file, std::uint64_t fileSize, std::size_t tailSize, bool onlyFitting,
                DirectoryPlace& place) {
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<std::uint8_t> tail(tailSize);
    if (!ReadAt(file, tailStart, tail.data(), tailSize)) {
        return false;
    }
    // Where the tail is not the whole file, a record too near its start for the ZIP64 locator
    // before it to be seen is left to the longer search.
    const std::size_t nearest = onlyFitting && tailStart > 0 ? LocatorSize : 0;
    std::size_t chosen = tailSize; // none yet
    for (std::size_t at = tailSize - EndSize + 1; at-- > nearest;) {
        if (Get32(&tail[at]) != EndSignature) {
            continue;
        }
        const bool fits = IsTheEnd(tail, at, tailStart);
        if ((chosen == tailSize && !onlyFitting) || fits) {
            chosen = at;
        }
        if (fits) {
            break;
        }
    }
    if (chosen == tailSize) {
        return false;
    }
    const EndRecord end = DecodeEndRecord(&tail[chosen]);
    place = {end.start, end.size, end.entries, fileSize, tailStart + chosen, 0};
    if (chosen >= LocatorSize) {
        ApplyZip64End(file, DecodeLocator(&tail[chosen - LocatorSize]),
                      tailStart + chosen - LocatorSize, place);
    }
    return true;
}

// The end record, in the file's last bytes: most archives have no comment, so a short tail,
// which often holds the directory too, is searched first, and the longest only where it finds
// no end record that fits.
bool FindDirectory(ArchiveFile& file, DirectoryPlace& place) {
    std::uint64_t fileSize = 0;
    if (!MoveToEnd(file, fileSize) || fileSize < EndSize) {
        return false;
    }
    const auto tailOf = [&](std::size_t most) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, most));
    };
    return SearchTail(file, fileSize, tailOf(ShortTail), true, place) ||
           SearchTail(file, fileSize, tailOf(LongestTail), false, place);
}

// The directory ends where the record after it stands; where it really begins, against where
// the end records put it, is the length of the data put before the archive without fixing its
// offsets (0 where they were fixed). A directory that would begin before where they put it, or
// before the file, is damaged.
bool FindShift(DirectoryPlace& place) {
    if (place.size > place.directoryEnd || place.directoryEnd - place.size < place.start) {
        return false;
    }
    place.shift = place.directoryEnd - place.size - place.start;
    return true;
}

// The central directory, read front to back through a window of fixed size.
struct DirectoryStream {
    ArchiveFile& file;
    std::uint64_t left; // bytes of the directory not yet read into the window
    std::vector<std::uint8_t> held{};
    std::size_t at = 0; // where the bytes not yet taken begin
};

// Makes bytes point to the next count bytes (count at most the window); false where the
// directory ends first.
bool Take(DirectoryStream& stream, std::size_t count, const std::uint8_t*& bytes) {
    std::vector<std::uint8_t>& held = stream.held;
    if (held.size() - stream.at < count) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(stream.at));
        stream.at = 0;
        const std::size_t kept = held.size();
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(Window - kept, stream.left));
        held.resize(kept + wanted);
        held.resize(kept + ReadUpTo(stream.file, held.data() + kept, wanted));
        stream.left -= held.size() - kept;
        if (held.size() < count) {
            return false;
        }
    }
    bytes = held.data() + stream.at;
    stream.at += count;
    return true;
}

bool ReadRecord(DirectoryStream& stream, ZipDirectory& directory) {
    const std::uint8_t* bytes = nullptr;
    if (!Take(stream, RecordSize, bytes)) {
        return false;
    }
    const CentralRecord record = DecodeCentralRecord(bytes);
    const std::uint8_t* name = nullptr;
    const std::uint8_t* extra = nullptr;
    if (record.signature != RecordSignature || !Take(stream, record.nameLength, name) ||
        !Take(stream, record.extraLength, extra)) {
        return false;
    }
    ZipRecord entry{record.localOffset, record.storedSize, false};
    Zip64Numbers numbers{Zip64Field({extra, record.extraLength})};
    std::uint64_t original = 0;
    numbers.Take(record.originalSize, original);
    numbers.Take(record.storedSize, entry.compressedSize);
    numbers.Take(record.localOffset, entry.offset);
    entry.wideSizes =
        numbers.took || record.storedSize == ZipEscape32 || record.originalSize == ZipEscape32;
    directory.records.push_back(entry);
    const std::uint8_t* comment = nullptr;
    return Take(stream, record.commentLength, comment);
}

// An offset the directory holds, where the local header it points to really stands.
std::uint64_t Shifted(std::uint64_t offset, std::uint64_t shift) {
    return offset > ~std::uint64_t{0} - shift ? ~std::uint64_t{0} : offset + shift;
}

void ReadRecords(ArchiveFile& file, const DirectoryPlace& place, ZipDirectory& directory) {
    if (!MoveTo(file, directory.start)) {
        return;
    }
    // The numbers come from the file: a damaged one must not ask for more than the file holds.
    const std::uint64_t size =
        std::min(place.size, place.fileSize - std::min(directory.start, place.fileSize));
    DirectoryStream stream{file, size};
    for (std::uint64_t i = 0; i < place.entries && ReadRecord(stream, directory); ++i) {
    }
    for (ZipRecord& record : directory.records) {
        record.offset = Shifted(record.offset, place.shift);
    }
    std::sort(directory.records.begin(), directory.records.end(),
              [](const ZipRecord& a, const ZipRecord& b) { return a.offset < b.offset; });
}

// Reads the directory; with findShift, at where it really stands, its offsets moved by as much.
// One of more than mostRecords records is left unread.
void ReadDirectory(ArchiveFile& file, ZipDirectory& directory, bool findShift,
                   std::uint64_t mostRecords) {
    directory = ZipDirectory{};
    directory.read = true;
    DirectoryPlace place{};
    if (!FindDirectory(file, place) || (findShift && !FindShift(place))) {
        return;
    }
    if (place.entries > mostRecords) {
        directory.read = false;
        directory.tooLarge = true;
        return;
    }
    directory.start = place.start + place.shift;
    try {
        ReadRecords(file, place, directory);
    } catch (const std::bad_alloc&) {
        // A directory too large to hold leaves the walk to the sizes in the local headers.
        directory.records.clear();
    }
}

} // namespace

std::span<const std::uint8_t> Zip64Field(std::span<const std::uint8_t> extra) {
    while (extra.size() >= 4) {
        const std::uint16_t tag = Get16(&extra[0]);
        const std::size_t size = std::min<std::size_t>(Get16(&extra[2]), extra.size() - 4);
        if (tag == Zip64Tag) {
            return extra.subspan(4, size);
        }
        extra = extra.subspan(4 + size);
    }
    return {};
}

bool ReadZipDirectoryOnce(ArchiveFile& file, ZipDirectory& directory, std::uint64_t mostRecords) {
    if (directory.read) {
        return true;
    }
    const std::uint64_t back = file.position;
    ReadDirectory(file, directory, false, mostRecords);
    return MoveTo(file, back);
}

bool FindFirstLocalHeader(ArchiveFile& file, ZipDirectory& directory, std::uint64_t& position) {
    ReadDirectory(file, directory, true, ~std::uint64_t{0});
    if (directory.records.empty()) {
        return false;
    }
    position = directory.records.front().offset;
    return true;
}

bool ZipOffsetsInTail(std::span<const std::uint8_t> tail, std::uint64_t fileSize,
                      std::vector<std::uint64_t>& offsets) {
    if (tail.size() < EndSize || fileSize < tail.size()) {
        return false;
    }
    const std::size_t endAt = tail.size() - EndSize;
    const EndRecord end = DecodeEndRecord(&tail[endAt]);
    if (end.signature != EndSignature || end.commentLength != 0 || end.size > endAt ||
        std::uint64_t{end.start} + end.size != fileSize - EndSize) {
        return false;
    }
    offsets.clear();
    for (std::size_t at = endAt - end.size; offsets.size() < end.entries;) {
        if (endAt - at < RecordSize) {
            return false;
        }
        const CentralRecord record = DecodeCentralRecord(&tail[at]);
        if (record.signature != RecordSignature || record.localOffset == ZipEscape32) {
            return false;
        }
        offsets.push_back(record.localOffset);
        at += RecordSize + record.nameLength + record.extraLength + record.commentLength;
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.push_back(end.start);
    return true;
}

const ZipRecord* FindZipRecord(const ZipDirectory& directory, std::uint64_t headerPosition,
                               std::uint64_t& nextStart) {
    const auto byOffset = [](const ZipRecord& record, std::uint64_t offset) {
        return record.offset < offset;
    };
    const auto& records = directory.records;
    const auto found = std::lower_bound(records.begin(), records.end(), headerPosition, byOffset);
    if (found == records.end() || found->offset != headerPosition) {
        return nullptr;
    }
    const auto after = std::find_if(found, records.end(), [&](const ZipRecord& record) {
        return record.offset != headerPosition;
    });
    nextStart = after != records.end() ? after->offset : directory.start;
    return &*found;
}

} // namespace korvane
