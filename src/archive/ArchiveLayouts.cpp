#include "archive/ArchiveLayout.h"

namespace korvane {

namespace {

// The name chooses the layout: the first row that recognises it.
const ArchiveLayout* const Layouts[] = {
    &ZipLayout,
    &ArcLayout,
};

} // namespace

const ArchiveLayout& LayoutFor(const ByteString& archiveName) {
    for (const ArchiveLayout* layout : Layouts) {
        if (layout->recognise(archiveName)) {
            return *layout;
        }
    }
    return *Layouts[std::size(Layouts) - 1];
}

} // namespace korvane
