#include "archive/ArchiveReader.h"

#include "archive/ArchiveLayout.h"
#include "support/DosCalendar.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t NameLimit = 78;
constexpr std::size_t MaskLimit = 12;
constexpr std::int16_t NameHoldsQuery = 3;
constexpr std::int16_t EmptyName = 3;
constexpr std::int16_t NoEntry = -1;

// The name chooses the layout: the first row that recognises it, and ARC where none does. Where
// that layout finds no first header, the content chooses: the first row whose first header stands
// at the start, and only then the first that finds one further in. LZH, ARJ and ZOO no name
// chooses: only their content. (One row a line.)
// clang-format off
const ArchiveLayout* const Layouts[] = {
    &ZipLayout,
    &ArcLayout,
    &LzhLayout,
    &ArjLayout,
    &ZooLayout,
};
// clang-format on

// Everything the reader remembers between calls.
struct ReaderState {
    ArchiveWalk walk;
    const ArchiveLayout* layout = &ArcLayout;
    bool walkEnded = false;
    MatchForm mask{};
    bool maskEmpty = true;     // an empty mask selects nothing
    bool maskTakesAll = false; // one of "*" in every place selects every name, untested
    ArchiveEntry entry{};      // the current entry
};

ReaderState Reader;

// The archive's name as the walk opens it, or the status that refuses it: the first "*" or "?"
// among the characters taken does. A name without "." is an ARC archive's.
std::int16_t TakeArchiveName(const ByteString& given, ByteString& name) {
    name.assign(given.data(), strnlen(given.data(), std::min(given.size(), NameLimit)));
    const std::size_t star = name.find('*');
    const std::size_t query = name.find('?');
    if (star != ByteString::npos || query != ByteString::npos) {
        return star < query ? NoEntry : NameHoldsQuery;
    }
    if (name.find('.') == ByteString::npos) {
        name += ".ARC";
    }
    return 0;
}

void TakeMask(const ByteString& mask) {
    const std::size_t length = strnlen(mask.data(), std::min(mask.size(), MaskLimit));
    Reader.mask = MakeMatchForm({mask.data(), length}, true);
    Reader.maskEmpty = length == 0;
    Reader.maskTakesAll = std::count(Reader.mask.begin(), Reader.mask.end(), '*') ==
                          static_cast<std::ptrdiff_t>(Reader.mask.size() - 1);
}

const ArchiveLayout* LayoutFor(const ByteString& archiveName) {
    for (const ArchiveLayout* layout : Layouts) {
        if (layout->recognise(archiveName)) {
            return layout;
        }
    }
    return &ArcLayout;
}

// Takes the current entry where the mask selects it, and steps to the next header.
bool TakeEntry() {
    const ArchiveEntry& entry = Reader.entry;
    const std::string_view name(reinterpret_cast<const char*>(entry.name.data()), entry.nameLength);
    return !Reader.maskEmpty &&
           (Reader.maskTakesAll || MaskMatches(Reader.mask, MakeMatchForm(name, false))) &&
           MoveForward(Reader.walk.file, entry.distance);
}

using FindHeader = bool (*)(ArchiveWalk& walk);

// Where find puts the file at a first header of the layout, the layout reads the archive. A read
// that failed ends the search: such a file is not one without entries.
bool Chooses(const ArchiveLayout& layout, FindHeader find) {
    if (Reader.walk.file.readError != 0 || !find(Reader.walk) ||
        !layout.readEntry(Reader.walk, Reader.entry)) {
        return false;
    }
    Reader.layout = &layout;
    return true;
}

// Where the layout the name chose finds no first header at the start, it looks further in (a ZIP
// name, for the end records); then each other layout looks at the start, and only then further
// in. So under any other name a header at the first byte, which the first block read holds, wins
// over a ZIP that end records find, and the file's end is read only where no header stands at
// its start.
bool ContentChoosesLayout() {
    const ArchiveLayout& named = *Reader.layout;
    if (Chooses(named, named.findHeaderFurtherIn)) {
        return true;
    }
    for (FindHeader ArchiveLayout::*find :
         {&ArchiveLayout::findHeaderAtStart, &ArchiveLayout::findHeaderFurtherIn}) {
        for (const ArchiveLayout* layout : Layouts) {
            if (layout != &named && Chooses(*layout, layout->*find)) {
                return true;
            }
        }
    }
    return false;
}

std::int16_t EndWalk(std::int16_t status) {
    Reader.walkEnded = true;
    return status;
}

} // namespace

std::int16_t ArchiveOpen(const ByteString& name, const ByteString& mask) {
    if (ArchiveFileIsOpen(Reader.walk.file)) {
        return EndWalk(NoEntry);
    }
    if (name.empty()) {
        return EndWalk(EmptyName);
    }
    Reader.walkEnded = false;
    ByteString archiveName;
    if (std::int16_t refused = TakeArchiveName(name, archiveName); refused != 0) {
        return EndWalk(refused);
    }
    Reader.layout = LayoutFor(archiveName);
    if (mask.empty()) {
        return EndWalk(NoEntry);
    }
    TakeMask(mask);
    Reader.walk = ArchiveWalk{};
    if (std::int16_t failed = OpenArchiveFile(archiveName, Reader.walk.file); failed != 0) {
        return EndWalk(failed);
    }
    // The archive is open: from here on a first header that is not there ends the walk, and one
    // that could not be read says why.
    if (!Reader.layout->readEntry(Reader.walk, Reader.entry) && !ContentChoosesLayout()) {
        const std::int16_t readError = Reader.walk.file.readError;
        return EndWalk(readError != 0 ? readError : NoEntry);
    }
    return TakeEntry() ? 0 : EndWalk(NoEntry);
}

std::int16_t ArchiveNext() {
    if (Reader.walkEnded || !ArchiveFileIsOpen(Reader.walk.file)) {
        return EndWalk(NoEntry);
    }
    return Reader.layout->readEntry(Reader.walk, Reader.entry) && TakeEntry() ? 0
                                                                              : EndWalk(NoEntry);
}

void ArchiveClose() {
    if (ArchiveFileIsOpen(Reader.walk.file)) {
        CloseArchiveFile(Reader.walk.file);
    }
}

void EntryDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) {
    const DosDateParts date = UnpackDosDate(Reader.entry.date);
    month = static_cast<std::int16_t>(date.Month);
    day = static_cast<std::int16_t>(date.Day);
    year = static_cast<std::int16_t>(date.Year);
}

void EntryTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second) {
    const DosTimeParts time = UnpackDosTime(Reader.entry.time);
    hour = static_cast<std::int16_t>(time.Hour);
    minute = static_cast<std::int16_t>(time.Minute);
    second = static_cast<std::int16_t>(time.Second);
}

void ResetArchiveReader() {
    ArchiveClose();
    Reader = ReaderState{};
}

} // namespace korvane
