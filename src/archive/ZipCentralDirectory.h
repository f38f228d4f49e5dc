// The sizes that a ZIP entry's local header does not hold. An entry written to a stream (flag
// bit 3) gives its sizes only after its data; the central directory at the end of the archive
// gives them for every entry. It is read once, into a compact index ordered by local-header
// position, and only when an entry needs it, or to find where an archive's headers begin.
#pragma once

#include "archive/ArchiveFile.h"

#include <cstdint>

namespace korvane {

// A size or offset too large for its 4-byte field holds this, and the ZIP64 extra field (this
// tag) holds the number, 8 bytes wide; in the local header and the directory alike.
inline constexpr std::uint32_t ZipEscape32 = 0xFFFFFFFF;
inline constexpr std::uint16_t Zip64ExtraTag = 0x0001;

// What the central directory says of the entry whose local header lies at a position.
struct ZipRecordSizes {
    std::uint64_t compressedSize;
    // Where the next entry's local header, or the central directory, begins.
    std::uint64_t nextStart;
    // The sizes are 8 bytes wide (ZIP64), and so are those of the entry's data descriptor.
    bool wideSizes;
};

// Reads the archive's central directory into the index the first time it is asked for, and
// puts the file's position back; false where the position could not be put back.
bool ZipCentralDirectoryReady(ArchiveFile& file);
// For an archive whose first local header does not stand at the start, as behind a
// self-extractor's program: reads the central directory into the index from where it really
// stands, and gives where the first local header stands by it. Where that data was put before
// the archive without fixing its offsets, each offset the index holds is moved by its length,
// so the sizes found for the walk's entries honour it too. False where there is no directory.
bool FindFirstLocalHeader(ArchiveFile& file, std::uint64_t& position);
// The record for the local header at headerPosition. Positions asked for must not decrease
// between two calls, so each is found from where the last one was.
bool FindZipRecord(std::uint64_t headerPosition, ZipRecordSizes& sizes);
// Forgets the index, for the next archive.
void ForgetZipCentralDirectory();

} // namespace korvane
