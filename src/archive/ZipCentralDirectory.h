// The sizes that a ZIP entry's local header does not hold. An entry written to a stream (flag
// bit 3) gives its sizes only after its data; the central directory at the end of the archive
// gives them for every entry. It is read once, into records ordered by local-header position,
// and only when an entry needs it, or to find where an archive's headers begin.
#pragma once

#include "archive/ArchiveFile.h"
#include "archive/LittleEndian.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

// A size or offset too large for its 4-byte field holds this, and the ZIP64 extra field holds
// the number, 8 bytes wide; in the local header and the directory alike.
inline constexpr std::uint32_t ZipEscape32 = 0xFFFFFFFF;

// The data of the first ZIP64 field among an entry's extra fields, cut to where they end; empty
// where there is none.
std::span<const std::uint8_t> Zip64Field(std::span<const std::uint8_t> extra);

// The 8-byte numbers of a ZIP64 field stand in the order of the fields they replace, each
// present only where that field holds the escape.
struct Zip64Numbers {
    std::span<const std::uint8_t> field;
    std::size_t at = 0;
    bool took = false; // some number was 8 bytes wide

    void Take(std::uint32_t field32, std::uint64_t& value) {
        if (field32 == ZipEscape32 && at + 8 <= field.size()) {
            value = Get64(&field[at]);
            at += 8;
            took = true;
        }
    }
};

// What the central directory says of the entry whose local header lies at a position.
struct ZipRecord {
    std::uint64_t offset; // where the local header really stands
    std::uint64_t compressedSize;
    // The sizes are 8 bytes wide (ZIP64), and so are those of the entry's data descriptor.
    bool wideSizes;
};

// What a walk has read of the archive's central directory.
struct ZipDirectory {
    std::vector<ZipRecord> records; // by offset
    std::uint64_t start = 0;        // where the directory really stands
    bool read = false;
    std::size_t aheadNext = 0; // the first record whose local header is not yet asked ahead
    bool tooLarge = false;     // it holds more records than were asked for, and was left unread
};

// Reads the archive's central directory the first time it is asked for, and puts the file's
// position back; false where the position could not be put back. A directory of more than
// mostRecords records is left unread.
bool ReadZipDirectoryOnce(ArchiveFile& file, ZipDirectory& directory,
                          std::uint64_t mostRecords = ~std::uint64_t{0});
// For an archive whose first local header does not stand at the start, as behind a
// self-extractor's program: reads the central directory from where it really stands, and gives
// where the first local header stands by it. Where that data was put before the archive without
// fixing its offsets, each offset read is moved by its length, so the sizes found for the walk's
// entries honour it too. False where there is no directory.
bool FindFirstLocalHeader(ArchiveFile& file, ZipDirectory& directory, std::uint64_t& position);
// The local-header offsets of the records of a directory that a file's last bytes (tail, of a
// file of fileSize bytes) hold whole, behind none of its own and under an end record without a
// comment or ZIP64 records, and the directory's start, in order; false where the tail does not
// hold them so.
bool ZipOffsetsInTail(std::span<const std::uint8_t> tail, std::uint64_t fileSize,
                      std::vector<std::uint64_t>& offsets);
// The record for the local header at headerPosition, and where the next entry's local header,
// or the directory, begins.
const ZipRecord* FindZipRecord(const ZipDirectory& directory, std::uint64_t headerPosition,
                               std::uint64_t& nextStart);

} // namespace korvane
