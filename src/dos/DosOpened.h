// Entries opened: the host file of a listing's entry, what the host said it is when it was opened,
// and a block of its bytes (the first one read ahead, or one read at the position last asked). A
// search opens the entry it comes to and holds it; the next open of that entry takes the held
// file, the walk reads from it and the stamp is set on it, so the stamp lands on the very file
// that was read (whatever the name has come to point to since). A file closed is held again. The
// files asked ahead and the one held give way to an open that the host refused for want of
// descriptors: a run that can open one file at a time opens every file it needs. DosFiles.cpp
// keeps them, with the handles over them.
#pragma once

#include "dos/DosView.h"
#include "host/HostFiles.h"
#include "support/ByteString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace korvane {

// An entry of a listing, by numbers that stay valid for the run.
struct EntryPlace {
    std::uint32_t listing = 0;
    std::uint32_t entry = 0;
    bool operator==(const EntryPlace&) const = default;
};

inline constexpr std::size_t FileBlockSize = 32 * 1024;
using FileBlock = std::array<std::uint8_t, FileBlockSize>;

// No host file while nothing is open.
struct OpenedFile {
    EntryPlace place;
    HostFile file = NoHostFile;
    HostAccess access = HostAccess::Read; // as the host opened it
    HostFileInfo info{};                  // the look at it when it was opened
    bool lookedNow = false;               // info was looked at by this open, not an earlier one
    std::unique_ptr<FileBlock> block{};   // blockLength of its bytes from blockStart on
    std::uint64_t blockStart = 0;
    std::size_t blockLength = 0;
};

// Files a search will come to next are opened and their first block read by the host while the
// run works on the ones before; they are taken in the order asked.
inline constexpr std::size_t ReadAheadDepth = 128;
// False when the host holds no more requests now; ReadAheadDepth at most are asked.
bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry);
std::size_t AheadAsked();
bool NextAheadIs(const EntryPlace& place);
// Drops what was asked for and not taken, closing what was opened.
void DropAhead();

// A file longer than its first block has its last TailSize bytes read ahead with it, where the
// host reads ahead concurrently: a ZIP's end records stand there, and often its whole directory.
// They are a piece of the file, as below, once it is opened and held.
inline constexpr std::size_t TailSize = 4096;

// Bytes a walk will come to far from the bytes at hand (the later headers of an archive with big
// entries) are asked ahead of it, PieceSize at a time, at most PieceDepth: read together where
// the host can, while the walk works on the ones before; those of the files asked ahead too, so
// that their reads go with the walk's. A read that needs bytes at a piece's offset takes that
// piece; one that comes to a place beyond the next piece of its file drops that file's pieces.
inline constexpr std::size_t PieceSize = 512; // a header's fixed part, with room for its name
inline constexpr std::size_t PieceDepth = 64;
// True where the piece is asked already; false when PieceDepth are asked, or the host holds no
// more.
bool AskPiece(HostFile file, std::uint64_t offset);
// The tail of the file asked ahead index places after the next one, with its host file and size,
// where the host has read it already (without a wait); false where it has not.
bool PeekAheadTail(std::size_t index, HostFile& file, std::uint64_t& size,
                   std::span<const std::uint8_t>& tail);
std::size_t PiecesAsked();
void DropPieces();

// Opens the entry a search has come to for reading and holds it: the file asked ahead for it when
// it is the next one, else one the host opens now. Gives 0 and the look at it, or the open's error.
std::int16_t OpenFound(const EntryPlace& place, const DosListing& listing, const DosEntry& entry,
                       HostFileInfo& info);

// Opens the existing regular file a DOS path names, with DOS's access and sharing codes: the file
// held for its entry where that serves the access, else one the host opens now. Gives 0 or the
// DOS error (21 where a device error is met).
std::int16_t OpenNamed(const ByteString& name, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file);
// The entry OpenNamed opens, or the DOS error; OpenEntry then opens it.
std::int16_t ResolveFile(const ByteString& name, EntryPlace& place);
std::int16_t OpenEntry(const EntryPlace& place, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file);

// Reads up to count bytes from position on, from the block where it holds them, and moves
// position past them. Bytes it lacks come from a piece asked for there, else from a read: a
// block's length, or only the count (PieceSize at least) where they lie far ahead of it. read
// tells how many came (fewer at the end of the file). Gives 0, or 21 where a device error is met or
// the host could read nothing.
std::int16_t ReadOpened(OpenedFile& file, std::uint64_t& position, std::uint8_t* buffer,
                        std::size_t count, std::size_t& read);
// Makes info the file as it is now (a held file was looked at by an earlier open); false when
// the host can't look.
bool LookNow(OpenedFile& file);
// Holds the file for the next open of its entry, read anew from its first byte; the file held
// before is closed.
void CloseOpened(OpenedFile&& file);

// Closes what is kept for later; false when nothing was kept.
bool MakeRoomForOpen();

} // namespace korvane
