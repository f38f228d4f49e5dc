#include "archive/ArchiveReader.h"

#include "archive/ArchiveFile.h"
#include "archive/ArchiveLayout.h"
#include "dos/DosCalendar.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t NameLimit = 78;
constexpr std::size_t MaskLimit = 12;
constexpr std::size_t MaskDotPlace = 8;
constexpr std::int16_t NameHoldsQuery = 3;
constexpr std::int16_t EmptyName = 3;
constexpr std::int16_t NoEntry = -1;

// Everything the reader remembers between calls.
struct ReaderState {
    ArchiveFile file;
    const ArchiveLayout* layout = &ZipLayout;
    bool walkEnded = false;
    MatchForm mask{};
    bool maskEmpty = true; // an empty mask selects nothing
    bool maskSelectsAll = false;
    ArchiveEntry entry{}; // the current entry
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
    Reader.mask = MakeMatchForm(reinterpret_cast<const std::uint8_t*>(mask.data()), length, true);
    Reader.maskEmpty = length == 0;
    // "*" in every place of both fields, as in "*.*": no name's form could fail to match it, so
    // none is made; a warm run over many small archives shows the forms' cost.
    Reader.maskSelectsAll = !Reader.maskEmpty;
    for (std::size_t place = 0; place < Reader.mask.size(); ++place) {
        Reader.maskSelectsAll =
            Reader.maskSelectsAll && (place == MaskDotPlace || Reader.mask[place] == '*');
    }
}

bool EntrySelected(const ArchiveEntry& entry) {
    if (Reader.maskSelectsAll || Reader.maskEmpty) {
        return Reader.maskSelectsAll;
    }
    return MaskMatches(Reader.mask, MakeMatchForm(entry.name.data(), entry.nameLength, false));
}

// Takes the current entry where the mask selects it, and steps to the next header.
bool TakeEntry() {
    return EntrySelected(Reader.entry) && MoveForward(Reader.file, Reader.entry.distance);
}

// Makes the entry at the file's position current and steps to the next header; false ends the
// walk.
bool NextEntry() {
    return Reader.layout->readEntry(Reader.file, Reader.entry) && TakeEntry();
}

// The first header: at the start, in the layout the name chose; where it is not there, the first
// layout whose header the content shows. A read that failed ends the search: such a file is not
// one without entries.
bool FindFirstEntry() {
    if (Reader.layout->readEntry(Reader.file, Reader.entry)) {
        return true;
    }
    for (const ArchiveLayout* layout : ArchiveLayouts()) {
        if (Reader.file.readError != 0) {
            return false;
        }
        if (layout->findFirstHeader(Reader.file) && layout->readEntry(Reader.file, Reader.entry)) {
            Reader.layout = layout;
            return true;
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
    if (ArchiveFileIsOpen(Reader.file)) {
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
    Reader.layout = &LayoutFor(archiveName);
    if (mask.empty()) {
        return EndWalk(NoEntry);
    }
    TakeMask(mask);
    if (std::int16_t failed = OpenArchiveFile(archiveName, Reader.file); failed != 0) {
        return EndWalk(failed);
    }
    // The archive is open: from here on a first header that is not there ends the walk, and one
    // that could not be read says why.
    if (!FindFirstEntry()) {
        return EndWalk(Reader.file.readError != 0 ? Reader.file.readError : NoEntry);
    }
    return TakeEntry() ? 0 : EndWalk(NoEntry);
}

std::int16_t ArchiveNext() {
    if (Reader.walkEnded || !ArchiveFileIsOpen(Reader.file)) {
        return EndWalk(NoEntry);
    }
    return NextEntry() ? 0 : EndWalk(NoEntry);
}

void ArchiveClose() {
    if (!ArchiveFileIsOpen(Reader.file)) {
        return;
    }
    CloseArchiveFile(Reader.file);
    // What the layouts learnt belongs to this archive alone; the content may have asked several.
    for (const ArchiveLayout* layout : ArchiveLayouts()) {
        layout->forget();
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
    ArchiveClose(); // the layout forgets what it learnt of the archive
    Reader = ReaderState{};
}

} // namespace korvane
