// The archive a walk reads: the entry its name gives, opened, and how far into it the walk has
// come. Every read and move of the reader goes through here, so the position is counted in one
// place and a move is only a new position.
#pragma once

#include "dos/DosOpened.h"
#include "support/ByteString.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

struct ArchiveFile {
    OpenedFile opened; // no host file while no archive is open
    std::uint64_t position = 0;
    // The error of the last read that failed, 0 while none did: a first header that could not be
    // read is not a file without entries.
    std::int16_t readError = 0;
};

// Opens the named archive for reading, at its first byte; gives 0 or the DOS error number.
std::int16_t OpenArchiveFile(const ByteString& name, ArchiveFile& file);
void CloseArchiveFile(ArchiveFile& file);
bool ArchiveFileIsOpen(const ArchiveFile& file);

// Reads up to count bytes (any count); gives the number read.
std::size_t ReadUpTo(ArchiveFile& file, std::uint8_t* buffer, std::size_t count);
// Reads exactly count bytes; a short read keeps what it got and fails.
bool ReadExactly(ArchiveFile& file, std::uint8_t* buffer, std::size_t count);
// Passes over count bytes that must be there though nothing in them is needed.
bool ReadOver(ArchiveFile& file, std::size_t count);
// Moves forward over distance bytes. The walk never goes back: a distance that would take the
// position past what a file can hold stops at the farthest position, where the next header read
// comes up short.
bool MoveForward(ArchiveFile& file, std::uint64_t distance);
// Moves to a position counted from the first byte, for the reads that a ZIP's end needs; false
// past what a file can hold.
bool MoveTo(ArchiveFile& file, std::uint64_t position);
// Moves to the end; gives the file's size there.
bool MoveToEnd(ArchiveFile& file, std::uint64_t& size);

} // namespace korvane
