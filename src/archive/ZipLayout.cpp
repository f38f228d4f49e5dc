// ZIP: local headers one after another, each followed by its name, its extra field and its
// data; a streamed entry's sizes come from the central directory. The first header stands at
// the first byte, or where the central directory puts it when data stands before the archive.
#include "archive/ArchiveLayout.h"
#include "archive/LittleEndian.h"

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

constexpr std::uint32_t LocalSignature = 0x04034B50; // "PK", 3, 4
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::uint16_t SizesAfterData = 0x0008;
constexpr std::uint64_t MostRecordsAhead = 8192; // a record held takes 24 bytes
constexpr std::size_t ArchivesAhead = 3;         // whose headers are asked with a walk's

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
std::uint64_t DescriptorSize(const ZipRecord& record, std::uint64_t dataEnd,
                             std::uint64_t nextStart) {
    if (nextStart >= dataEnd) {
        std::uint64_t gap = nextStart - dataEnd;
        if (gap == 12 || gap == 16 || gap == 20 || gap == 24) {
            return gap;
        }
    }
    return record.wideSizes ? 24 : 16;
}

// The distance from behind the name to the next local header. Sizes given after the data come
// from the central directory; an escaped size from the ZIP64 extra field, which is read for it.
// A local ZIP64 field of 16 bytes holds both sizes, the original first; one of 8 the one that
// was escaped.
bool ReadDistance(ArchiveWalk& walk, const LocalHeader& header, std::uint64_t headerPosition,
                  ArchiveEntry& entry) {
    entry.distance = std::uint64_t{header.storedSize} + header.extraLength;
    if ((header.flags & SizesAfterData) != 0) {
        if (!ReadZipDirectoryOnce(walk.file, walk.zipDirectory)) {
            return false;
        }
        std::uint64_t nextStart = 0;
        if (const ZipRecord* record = FindZipRecord(walk.zipDirectory, headerPosition, nextStart)) {
            const std::uint64_t dataEnd = headerPosition + LocalHeaderSize + header.nameLength +
                                          header.extraLength + record->compressedSize;
            entry.distance = header.extraLength + record->compressedSize +
                             DescriptorSize(*record, dataEnd, nextStart);
            return true;
        }
    }
    if (header.storedSize == ZipEscape32) {
        std::vector<std::uint8_t> extra(header.extraLength);
        if (!ReadExactly(walk.file, extra.data(), extra.size())) {
            return false;
        }
        Zip64Numbers numbers{Zip64Field(extra)};
        const bool bothSizes = numbers.field.size() >= 16;
        std::uint64_t original = 0;
        std::uint64_t stored = header.storedSize;
        numbers.Take(bothSizes ? ZipEscape32 : header.originalSize, original);
        numbers.Take(header.storedSize, stored);
        entry.distance = stored;
    }
    return true;
}

// Whether the local header at offset follows a big entry that begins at previous, before the
// directory's start: a header the walk would read far from its block. The offsets come from the
// file, so any order is refused.
bool FollowsBigEntry(std::uint64_t previous, std::uint64_t offset, std::uint64_t directoryStart) {
    return offset > previous && offset <= directoryStart && offset - previous >= FileBlockSize;
}

// Once a walk has read its directory, the headers that follow big entries in the archives asked
// ahead are asked with its own, where their directories stand whole in the tails read ahead with
// them: the reads go together, and the walk of each finds its headers read already where it comes
// to them. An archive's are asked whole or not at all.
void AskLaterArchivesAhead() {
    std::vector<std::uint64_t> offsets;
    for (std::size_t index = 0; index < ArchivesAhead; ++index) {
        HostFile file = NoHostFile;
        std::uint64_t size = 0;
        std::span<const std::uint8_t> tail;
        if (!PeekAheadTail(index, file, size, tail) || !ZipOffsetsInTail(tail, size, offsets)) {
            continue;
        }
        std::vector<std::uint64_t> wanted;
        for (std::size_t next = 1; next < offsets.size(); ++next) {
            if (FollowsBigEntry(offsets[next - 1], offsets[next], offsets.back())) {
                wanted.push_back(offsets[next]);
            }
        }
        if (PiecesAsked() + wanted.size() > PieceDepth) {
            return;
        }
        for (const std::uint64_t offset : wanted) {
            if (!AskPiece(file, offset)) {
                return;
            }
        }
    }
}

// Past an entry too big for one block to reach beyond, the central directory says where the later
// local headers stand, and those that follow a big entry are asked ahead, a bounded number at a
// time, to be read together. The walk still goes from header to header: a header asked ahead
// serves it only where it stands where the walk comes to it.
// The directory is held for it only where it is small: memory stays bounded for the widest.
void AskHeadersAhead(ArchiveWalk& walk, const ArchiveEntry& entry) {
    ZipDirectory& directory = walk.zipDirectory;
    const bool wanted = directory.read || (entry.distance >= FileBlockSize && !directory.tooLarge);
    const bool readNow = !directory.read;
    if (!wanted || !ReadZipDirectoryOnce(walk.file, directory, MostRecordsAhead) ||
        !directory.read) {
        return;
    }
    // The walk's last step comes to the directory itself, after the last record's entry.
    const std::vector<ZipRecord>& records = directory.records;
    for (std::size_t& next = directory.aheadNext; next <= records.size(); ++next) {
        const std::uint64_t offset = next < records.size() ? records[next].offset : directory.start;
        const std::uint64_t previous = next > 0 ? records[next - 1].offset : offset;
        if (offset > walk.file.position && FollowsBigEntry(previous, offset, directory.start) &&
            !AskPiece(walk.file.opened.file, offset)) {
            return;
        }
    }
    if (readNow) {
        AskLaterArchivesAhead();
    }
}

bool ReadZipEntry(ArchiveWalk& walk, ArchiveEntry& entry) {
    const std::uint64_t headerPosition = walk.file.position;
    std::uint8_t bytes[LocalHeaderSize];
    if (!ReadExactly(walk.file, bytes, sizeof bytes)) {
        return false;
    }
    const LocalHeader header = DecodeLocalHeader(bytes);
    if (header.signature != LocalSignature) {
        return false;
    }
    entry.date = header.date;
    entry.time = header.time;
    entry.nameLength = std::min<std::size_t>(header.nameLength, EntryNameRoom);
    if (!ReadExactly(walk.file, entry.name.data(), entry.nameLength) ||
        !ReadOver(walk.file, header.nameLength - entry.nameLength) ||
        !ReadDistance(walk, header, headerPosition, entry)) {
        return false;
    }
    AskHeadersAhead(walk, entry);
    return true;
}

bool LocalHeaderAt(ArchiveFile& file, std::uint64_t position) {
    std::uint8_t signature[4];
    return MoveTo(file, position) && ReadExactly(file, signature, sizeof signature) &&
           Get32(signature) == LocalSignature && MoveTo(file, position);
}

bool LocalHeaderAtStart(ArchiveWalk& walk) {
    return LocalHeaderAt(walk.file, 0);
}

// Behind a self-extractor's program or other data put before the archive, the first local
// header stands where the central directory says; it is taken only where its signature is.
bool LocalHeaderBehindData(ArchiveWalk& walk) {
    std::uint64_t first = 0;
    return FindFirstLocalHeader(walk.file, walk.zipDirectory, first) &&
           LocalHeaderAt(walk.file, first);
}

} // namespace

const ArchiveLayout ZipLayout{NamesZip, LocalHeaderAtStart, LocalHeaderBehindData, ReadZipEntry};

} // namespace korvane
