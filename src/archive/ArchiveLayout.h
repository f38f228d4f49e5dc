// An archive layout: how one kind of archive lays out its entry headers. Each layout is one file
// that fills one row of the reader's table; the reader knows layouts only through their rows.
#pragma once

#include "archive/ArchiveFile.h"
#include "support/ByteString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

// An entry name is compared, and kept, on its first 98 bytes.
inline constexpr std::size_t EntryNameRoom = 98;

// One entry's header, decoded by its layout.
struct ArchiveEntry {
    std::array<std::uint8_t, EntryNameRoom> name;
    std::size_t nameLength;
    std::uint16_t date; // DosDate
    std::uint16_t time; // DosTime
    std::uint64_t storedSize;
    std::uint64_t originalSize;
    // From behind what the layout read of the entry to the next entry's header.
    std::uint64_t distance;
};

struct ArchiveLayout {
    // Whether an archive of this name is read in this layout.
    bool (*recognise)(const ByteString& archiveName);
    // Where the layout the name chose finds no first header at the file's start, the content
    // chooses: this moves the file to where the layout's first header would stand, or is false
    // where the file cannot hold one.
    bool (*findFirstHeader)(ArchiveFile& file);
    // Reads and decodes the header at the file's position; false where there is none.
    bool (*readEntry)(ArchiveFile& file, ArchiveEntry& entry);
    // Forgets what the layout learnt of the archive, before the next one.
    void (*forget)();
};

// The layouts, one file each.
extern const ArchiveLayout ZipLayout;
extern const ArchiveLayout ArcLayout;
extern const ArchiveLayout LzhLayout;
extern const ArchiveLayout ArjLayout;
extern const ArchiveLayout ZooLayout;

// The first layout of the table that recognises the name; ARC's row takes any name.
const ArchiveLayout& LayoutFor(const ByteString& archiveName);
// Every layout, in the table's order: the order in which the content chooses.
std::span<const ArchiveLayout* const> ArchiveLayouts();
// The first header of most layouts stands at the file's first byte.
bool FirstHeaderAtStart(ArchiveFile& file);

} // namespace korvane
