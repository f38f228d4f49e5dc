// ZIP: local headers one after another, each followed by its name, its extra field and its
// data; a streamed entry's sizes come from the central directory. The first header stands at
// the first byte, or where the central directory puts it when data stands before the archive.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"
#include "archive/ZipCentralDirectory.h"

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

constexpr std::uint32_t LocalSignature = 0x04034B50; // "PK", 3, 4
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::uint16_t SizesAfterData = 0x0008;

struct LocalHeader {
    std::uint32_t signature;
    std::uint16_t flags;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t storedSize;
    std::uint32_t originalSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
};

LocalHeader DecodeLocalHeader(const std::uint8_t* bytes) {
    return {Get32(bytes),      Get16(bytes + 6),  Get16(bytes + 10), Get16(bytes + 12),
            Get32(bytes + 18), Get32(bytes + 22), Get16(bytes + 26), Get16(bytes + 28)};
}

// "Z" and then "I" in the third and second places from the end, as in ".ZIP".
bool NamesZip(const ByteString& name) {
    const std::size_t length = name.size();
    return length >= 3 && name[length - 3] == 'Z' && name[length - 2] == 'I';
}

// A data descriptor is 12 or 16 bytes (20 or 24 with 8-byte sizes), its signature optional;
// the next header's position tells which. Without a fitting gap it is taken to be signed.
std::uint64_t DescriptorSize(const ZipRecordSizes& sizes, std::uint64_t dataEnd) {
    if (sizes.nextStart >= dataEnd) {
        std::uint64_t gap = sizes.nextStart - dataEnd;
        if (gap == 12 || gap == 16 || gap == 20 || gap == 24) {
            return gap;
        }
    }
    return sizes.wideSizes ? 24 : 16;
}

// The stored size from a local ZIP64 extra field, which holds both sizes, original first; one
// that holds a single size holds the one that was escaped.
std::uint64_t Zip64StoredSize(const std::vector<std::uint8_t>& extra, const LocalHeader& header) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t tag = Get16(&extra[at]);
        const std::size_t size =
            std::min<std::size_t>(Get16(&extra[at + 2]), extra.size() - at - 4);
        const std::uint8_t* data = &extra[at + 4];
        if (tag == Zip64ExtraTag && size >= 16) {
            return Get64(data + 8);
        }
        if (tag == Zip64ExtraTag && size >= 8 && header.originalSize != ZipEscape32) {
            return Get64(data);
        }
        at += 4 + size;
    }
    return header.storedSize; // no ZIP64 extra: the escaped size stands
}

// The stored size and the distance from behind the name to the next local header. Sizes given
// after the data come from the central directory; an escaped size from the ZIP64 extra field,
// which is read for it.
bool ReadDistance(ArchiveFile& file, const LocalHeader& header, std::uint64_t headerPosition,
                  ArchiveEntry& entry) {
    entry.distance = std::uint64_t{header.storedSize} + header.extraLength;
    if ((header.flags & SizesAfterData) != 0) {
        if (!ZipCentralDirectoryReady(file)) {
            return false;
        }
        ZipRecordSizes sizes{};
        if (FindZipRecord(headerPosition, sizes)) {
            const std::uint64_t dataEnd = headerPosition + LocalHeaderSize + header.nameLength +
                                          header.extraLength + sizes.compressedSize;
            entry.storedSize = sizes.compressedSize;
            entry.distance =
                header.extraLength + sizes.compressedSize + DescriptorSize(sizes, dataEnd);
            return true;
        }
    }
    if (header.storedSize == ZipEscape32) {
        std::vector<std::uint8_t> extra(header.extraLength);
        if (!ReadExactly(file, extra.data(), extra.size())) {
            return false;
        }
        entry.storedSize = Zip64StoredSize(extra, header);
        entry.distance = entry.storedSize;
    }
    return true;
}

bool ReadZipEntry(ArchiveFile& file, ArchiveEntry& entry) {
    const std::uint64_t headerPosition = file.position;
    std::uint8_t bytes[LocalHeaderSize];
    if (!ReadExactly(file, bytes, sizeof bytes)) {
        return false;
    }
    const LocalHeader header = DecodeLocalHeader(bytes);
    if (header.signature != LocalSignature) {
        return false;
    }
    entry.date = header.date;
    entry.time = header.time;
    entry.storedSize = header.storedSize;
    entry.originalSize = header.originalSize;
    entry.nameLength = std::min<std::size_t>(header.nameLength, EntryNameRoom);
    return ReadExactly(file, entry.name.data(), entry.nameLength) &&
           ReadOver(file, header.nameLength - entry.nameLength) &&
           ReadDistance(file, header, headerPosition, entry);
}

bool LocalHeaderAt(ArchiveFile& file, std::uint64_t position) {
    std::uint8_t signature[4];
    return MoveTo(file, position) && ReadExactly(file, signature, sizeof signature) &&
           Get32(signature) == LocalSignature && MoveTo(file, position);
}

// The first local header stands at the start, or, behind a self-extractor's program or other
// data put before the archive, where the central directory says; it is taken only where its
// signature is.
bool FindFirstZipHeader(ArchiveFile& file) {
    std::uint64_t first = 0;
    return LocalHeaderAt(file, 0) ||
           (FindFirstLocalHeader(file, first) && LocalHeaderAt(file, first));
}

} // namespace

const ArchiveLayout ZipLayout{NamesZip, FindFirstZipHeader, ReadZipEntry,
                              ForgetZipCentralDirectory};

} // namespace korvane
