#include "archive/ArchiveLayout.h"

namespace korvane {

namespace {

// The name chooses the layout: the first row that recognises it. Where that layout finds no first
// header, the content chooses: the first row that finds one.
// LZH, ARJ and ZOO no name chooses: only their content. (One row a line.)
// clang-format off
const ArchiveLayout* const Layouts[] = {
    &ZipLayout,
    &ArcLayout,
    &LzhLayout,
    &ArjLayout,
    &ZooLayout,
};
// clang-format on

} // namespace

const ArchiveLayout& LayoutFor(const ByteString& archiveName) {
    for (const ArchiveLayout* layout : Layouts) {
        if (layout->recognise(archiveName)) {
            return *layout;
        }
    }
    return ArcLayout;
}

std::span<const ArchiveLayout* const> ArchiveLayouts() {
    return Layouts;
}

bool FirstHeaderAtStart(ArchiveFile& file) {
    return MoveTo(file, 0);
}

} // namespace korvane
