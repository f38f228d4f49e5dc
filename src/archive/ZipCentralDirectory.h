// The sizes that a ZIP entry's local header does not hold. An entry written to a stream (flag
// bit 3) gives its sizes only after its data; the central directory at the end of the archive
// gives them for every entry. It is read once, into a compact index ordered by local-header
// position, and only when an entry needs it.
#pragma once

#include <cstdint>

namespace korvane {

// What the central directory says of the entry whose local header lies at a position.
struct ZipRecordSizes {
    std::uint64_t compressedSize;
    // Where the next entry's local header, or the central directory, begins.
    std::uint64_t nextStart;
    // The sizes are 8 bytes wide (ZIP64), and so are those of the entry's data descriptor.
    bool wideSizes;
};

// Reads the central directory of the archive open as handle into the index, once per
// archive: a second call gives what the first found. The file position is left anywhere.
bool LoadZipCentralDirectory(std::int16_t handle);
// Whether this archive's central directory has been looked for yet.
bool ZipCentralDirectoryTried();
// The record for the local header at headerPosition. Positions asked for must not decrease
// between two calls, so each is found from where the last one was.
bool FindZipRecord(std::uint64_t headerPosition, ZipRecordSizes& sizes);
// Forgets the index, for the next archive.
void ResetZipCentralDirectory();

} // namespace korvane
