#include "archive/ZipCentralDirectory.h"

#include "archive/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace korvane {

namespace {

constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t Zip64EndSignature = 0x06064B50;
constexpr std::uint32_t RecordSignature = 0x02014B50;
constexpr std::size_t EndSize = 22;
constexpr std::size_t LocatorSize = 20;
constexpr std::size_t Zip64EndSize = 56;
constexpr std::size_t RecordSize = 46;
constexpr std::size_t LongestComment = 0xFFFF;

// One entry of the index: 16 bytes.
struct IndexEntry {
    std::uint64_t offset;
    std::uint64_t compressedSize : 63;
    std::uint64_t wideSizes : 1;
};

// What the module remembers of the archive being walked.
struct DirectoryState {
    std::vector<IndexEntry> index;
    std::size_t next = 0; // where the last search ended
    std::uint64_t start = 0;
    bool tried = false;
};

DirectoryState Directory;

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

// Finds the end record among the file's last bytes, searching backwards over a comment. Without
// one that fits, the last signature found counts: some writers leave bytes after the comment,
// or give a wrong comment length.
bool FindDirectory(ArchiveFile& file, DirectoryPlace& place) {
    std::uint64_t fileSize = 0;
    if (!MoveToEnd(file, fileSize) || fileSize < EndSize) {
        return false;
    }
    const auto tailSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(fileSize, EndSize + LongestComment + LocatorSize));
    std::vector<std::uint8_t> tail(tailSize);
    if (!ReadAt(file, fileSize - tailSize, tail.data(), tailSize)) {
        return false;
    }
    bool found = false;
    std::size_t chosen = 0;
    for (std::size_t at = tailSize - EndSize + 1; at-- > 0;) {
        if (Get32(&tail[at]) != EndSignature) {
            continue;
        }
        const bool fits = IsTheEnd(tail, at, fileSize - tailSize);
        if (!found || fits) {
            chosen = at;
        }
        found = true;
        if (fits) {
            break;
        }
    }
    if (!found) {
        return false;
    }
    const EndRecord end = DecodeEndRecord(&tail[chosen]);
    const std::uint64_t endAt = fileSize - tailSize + chosen;
    place = {end.start, end.size, end.entries, fileSize, endAt, 0};
    if (chosen >= LocatorSize) {
        ApplyZip64End(file, DecodeLocator(&tail[chosen - LocatorSize]), endAt - LocatorSize, place);
    }
    return true;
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
    std::vector<std::uint8_t> window;
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t Held() const { return end - begin; }

    // Makes at least count bytes (count at most the window's size) available, if there are.
    bool Need(std::size_t count) {
        if (Held() >= count) {
            return true;
        }
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(begin),
                  window.begin() + static_cast<std::ptrdiff_t>(end), window.begin());
        end = Held();
        begin = 0;
        auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(window.size() - end, left));
        std::size_t got = ReadUpTo(file, window.data() + end, wanted);
        left -= got;
        end += got;
        return Held() >= count;
    }

    bool Skip(std::uint64_t count) {
        while (count > 0) {
            if (!Need(1)) {
                return false;
            }
            auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, Held()));
            begin += step;
            count -= step;
        }
        return true;
    }

    const std::uint8_t* Take(std::size_t count) {
        if (!Need(count)) {
            return nullptr;
        }
        const std::uint8_t* at = window.data() + begin;
        begin += count;
        return at;
    }
};

// The 8-byte numbers of a ZIP64 extra field stand in the order of the fields they replace,
// each present only where that field holds its escape value.
void ApplyZip64Extra(const std::uint8_t* data, std::size_t size, const CentralRecord& record,
                     IndexEntry& entry) {
    std::size_t at = 0;
    auto takeWide = [&](std::uint64_t& value) {
        if (at + 8 <= size) {
            value = Get64(data + at);
            at += 8;
            entry.wideSizes = 1;
        }
    };
    std::uint64_t original = 0;
    std::uint64_t compressed = entry.compressedSize;
    std::uint64_t offset = entry.offset;
    if (record.originalSize == ZipEscape32) {
        takeWide(original);
    }
    if (record.storedSize == ZipEscape32) {
        takeWide(compressed);
    }
    if (record.localOffset == ZipEscape32) {
        takeWide(offset);
    }
    entry.compressedSize = compressed & (~std::uint64_t{0} >> 1);
    entry.offset = offset;
}

bool ReadExtraField(DirectoryStream& stream, std::size_t length, const CentralRecord& record,
                    IndexEntry& entry) {
    while (length >= 4) {
        const std::uint8_t* head = stream.Take(4);
        if (head == nullptr) {
            return false;
        }
        const std::uint16_t tag = Get16(head);
        const std::size_t size = std::min<std::size_t>(Get16(head + 2), length - 4);
        length -= 4 + size;
        // Three 8-byte numbers and a disk number at most: a longer one is not read.
        if (tag == Zip64ExtraTag && size <= 32) {
            const std::uint8_t* data = stream.Take(size);
            if (data == nullptr) {
                return false;
            }
            ApplyZip64Extra(data, size, record, entry);
        } else if (!stream.Skip(size)) {
            return false;
        }
    }
    return stream.Skip(length);
}

bool ReadRecord(DirectoryStream& stream) {
    const std::uint8_t* bytes = stream.Take(RecordSize);
    if (bytes == nullptr) {
        return false;
    }
    const CentralRecord record = DecodeCentralRecord(bytes);
    if (record.signature != RecordSignature) {
        return false;
    }
    IndexEntry entry{record.localOffset, record.storedSize, 0};
    const bool wide = record.storedSize == ZipEscape32 || record.originalSize == ZipEscape32;
    if (!stream.Skip(record.nameLength) ||
        !ReadExtraField(stream, record.extraLength, record, entry) ||
        !stream.Skip(record.commentLength)) {
        return false;
    }
    entry.wideSizes = wide || entry.wideSizes;
    Directory.index.push_back(entry);
    return true;
}

// An offset the directory holds, where the local header it points to really stands.
std::uint64_t Shifted(std::uint64_t offset, std::uint64_t shift) {
    return offset > ~std::uint64_t{0} - shift ? ~std::uint64_t{0} : offset + shift;
}

void ReadRecords(ArchiveFile& file, const DirectoryPlace& place) {
    const std::uint64_t start = place.start + place.shift;
    if (!MoveTo(file, start)) {
        return;
    }
    // The numbers come from the file: a damaged one must not ask for more than the file holds.
    const std::uint64_t room = place.fileSize - std::min(start, place.fileSize);
    const std::uint64_t size = std::min(place.size, room);
    DirectoryStream stream{file, size, std::vector<std::uint8_t>(0x20000)};
    constexpr std::uint64_t ReservedAtMost = 0x10000; // beyond that, the records read decide
    Directory.index.reserve(
        static_cast<std::size_t>(std::min({place.entries, size / RecordSize, ReservedAtMost})));
    for (std::uint64_t i = 0; i < place.entries && ReadRecord(stream); ++i) {
    }
    for (IndexEntry& entry : Directory.index) {
        entry.offset = Shifted(entry.offset, place.shift);
    }
    std::sort(Directory.index.begin(), Directory.index.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.offset < b.offset; });
}

// Reads the directory into the index; with findShift, at where it really stands, its offsets
// moved by as much.
void LoadDirectory(ArchiveFile& file, bool findShift) {
    DirectoryPlace place{};
    if (!FindDirectory(file, place) || (findShift && !FindShift(place))) {
        return;
    }
    Directory.start = place.start + place.shift;
    try {
        ReadRecords(file, place);
    } catch (const std::bad_alloc&) {
        // A directory too large to index leaves the walk to the sizes in the local headers.
        Directory.index.clear();
    }
}

} // namespace

bool ZipCentralDirectoryReady(ArchiveFile& file) {
    if (Directory.tried) {
        return true;
    }
    Directory.tried = true;
    const std::uint64_t back = file.position;
    LoadDirectory(file, false);
    return MoveTo(file, back);
}

bool FindFirstLocalHeader(ArchiveFile& file, std::uint64_t& position) {
    Directory = DirectoryState{};
    Directory.tried = true;
    LoadDirectory(file, true);
    if (Directory.index.empty()) {
        return false;
    }
    position = Directory.index.front().offset;
    return true;
}

bool FindZipRecord(std::uint64_t headerPosition, ZipRecordSizes& sizes) {
    const std::vector<IndexEntry>& index = Directory.index;
    std::size_t& next = Directory.next;
    while (next < index.size() && index[next].offset < headerPosition) {
        ++next;
    }
    if (next >= index.size() || index[next].offset != headerPosition) {
        return false;
    }
    std::size_t after = next + 1;
    while (after < index.size() && index[after].offset == headerPosition) {
        ++after;
    }
    const IndexEntry& found = index[next];
    sizes.compressedSize = found.compressedSize;
    sizes.nextStart = after < index.size() ? index[after].offset : Directory.start;
    sizes.wideSizes = found.wideSizes != 0;
    return true;
}

void ForgetZipCentralDirectory() {
    Directory = DirectoryState{};
}

} // namespace korvane
