// An archive layout: how one kind of archive lays out its entry headers. Each layout is one file
// that fills one row of the reader's table; the reader knows layouts only through their rows.
#pragma once

#include "archive/ArchiveFile.h"
#include "archive/ZipCentralDirectory.h"
#include "dos/DosClock.h"
#include "support/ByteString.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

// An entry name is compared, and kept, on its first 98 bytes.
inline constexpr std::size_t EntryNameRoom = 98;

// One entry's header, decoded by its layout.
struct ArchiveEntry {
    std::array<std::uint8_t, EntryNameRoom> name;
    std::size_t nameLength;
    std::uint16_t date; // DosDate
    std::uint16_t time; // DosTime
    // From behind what the layout read of the entry to the next entry's header.
    std::uint64_t distance;
};

// The archive being walked and what its layouts learn of it on the way; each archive starts
// with a fresh one.
struct ArchiveWalk {
    ArchiveFile file;
    ZipDirectory zipDirectory;
    bool zooChainEnded = false; // a ZOO entry named no place ahead of it
};

inline bool NoName(const ByteString&) {
    return false;
}

inline bool FirstHeaderAtStart(ArchiveWalk& walk) {
    return MoveTo(walk.file, 0);
}

inline bool OnlyAtStart(ArchiveWalk&) {
    return false;
}

// A row names what a layout does; what it leaves out is what most layouts do: no name chooses
// them, and their first header stands at the file's first byte and nowhere else.
struct ArchiveLayout {
    // Whether an archive of this name is read in this layout.
    bool (*recognise)(const ByteString& archiveName) = NoName;
    // Where the layout the name chose finds no first header at the file's start, the content
    // chooses. These move the file to where the layout's first header would stand, or are false
    // where the file cannot hold one: the first looks at the file's start, the second further in
    // (a ZIP's end records).
    bool (*findHeaderAtStart)(ArchiveWalk& walk) = FirstHeaderAtStart;
    bool (*findHeaderFurtherIn)(ArchiveWalk& walk) = OnlyAtStart;
    // Reads and decodes the header at the file's position; false where there is none.
    bool (*readEntry)(ArchiveWalk& walk, ArchiveEntry& entry) = nullptr;
};

// The layouts, one file each.
extern const ArchiveLayout ZipLayout;
extern const ArchiveLayout ArcLayout;
extern const ArchiveLayout LzhLayout;
extern const ArchiveLayout ArjLayout;
extern const ArchiveLayout ZooLayout;

// The name is the first length bytes, as many as the entry keeps.
inline void TakeName(ArchiveEntry& entry, const std::uint8_t* bytes, std::size_t length) {
    entry.nameLength = std::min(length, EntryNameRoom);
    std::copy_n(bytes, entry.nameLength, entry.name.begin());
}

// The name ends at its first zero byte, or after longest bytes.
inline void TakeZeroEndedName(ArchiveEntry& entry, const std::uint8_t* bytes, std::size_t longest) {
    TakeName(entry, bytes, static_cast<std::size_t>(std::find(bytes, bytes + longest, 0) - bytes));
}

// A moment kept in 32 bits: a DOS local time, the time in the low word and the date in the high
// one; or, where universal, seconds since 1970 in universal time, taken as the local time it was.
inline void TakeMoment(ArchiveEntry& entry, std::uint32_t moment, bool universal) {
    if (universal) {
        HostTimeToStamp(moment, entry.date, entry.time);
    } else {
        entry.date = static_cast<std::uint16_t>(moment >> 16);
        entry.time = static_cast<std::uint16_t>(moment);
    }
}

} // namespace korvane
