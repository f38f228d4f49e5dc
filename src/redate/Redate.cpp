#include "redate/Redate.h"

#include "archive/ArchiveReader.h"
#include "console/Console.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "redate/FileStamp.h"
#include "redate/NewestEntry.h"

#include <optional>

namespace korvane {

namespace {

// What redating keeps from one archive to the next.
struct RedateState {
    // The report line, made anew for every archive in room that stays.
    ByteString reportLine;
    // The host's date order, asked at the run's first stamp: the settings that choose it are
    // the process's own and stay as they are for the run.
    std::optional<DateOrder> stampOrder;
};

RedateState Redating;

// Every entry is walked: the mask that selects them all, made once.
const ByteString EveryEntry = "*.*";

// Walks every entry of the archive; the archive is closed again whatever the walk found. read is
// false when the archive could not be opened or its first header read.
NewestEntry WalkArchive(const ByteString& name, bool& read) {
    NewestEntry newest;
    std::int16_t status = ArchiveOpen(name, EveryEntry);
    read = status <= 0;
    for (; status == 0; status = ArchiveNext()) {
        std::int16_t month = 0, day = 0, year = 0;
        EntryDate(month, day, year);
        if (MayBeNewest(newest, month, day, year)) {
            std::int16_t hour = 0, minute = 0, second = 0;
            EntryTime(hour, minute, second);
            OfferEntry(newest, month, day, year, hour, minute, second);
        }
    }
    ArchiveClose();
    return newest;
}

} // namespace

void RedateArchive(const ByteString& targetFile, std::int16_t slashPos, const ByteString& fileSpec,
                   int colour) {
    if (FileExists(targetFile) == FlagFalse) {
        ReportNotFound(fileSpec, colour);
        return;
    }
    // The reader takes a name without "." to mean an ARC archive of that name; "NAME." is DOS's
    // own way to name NAME itself, so the file walked is the file stamped.
    const bool hasDot = targetFile.find('.') != ByteString::npos;
    bool read = false;
    NewestEntry newest =
        hasDot ? WalkArchive(targetFile, read) : WalkArchive(targetFile + ".", read);
    if (!AnyEntrySelected(newest)) {
        // Nothing to take a date from: the file keeps the stamp it has. A file that could not be
        // read may hold entries all the same.
        Beep();
        EmitLine((read ? "No entries in " : "Could not read ") + targetFile, 1, colour);
        return;
    }
    ByteString dateText = ReportDateText(newest);
    ByteString timeText = ReportTimeText(newest);
    if (!Redating.stampOrder) {
        Redating.stampOrder = HostDateOrder();
    }
    const DateOrder order = *Redating.stampOrder;
    ByteString stampDate = StampDateText(newest, order);
    HoldEndings(); // a run ended from outside still reports the stamp it set
    if (SetFileStampInOrder(targetFile, timeText, stampDate, order)) {
        PutStampedLine(Redating.reportLine, targetFile, slashPos, dateText, timeText);
        EmitLine(Redating.reportLine, 1, colour);
        ReleaseEndings();
        return;
    }
    ReleaseEndings();
    Beep();
    EmitLine("Could not stamp " + targetFile + " " + dateText + " " + timeText, 1, colour);
}

void ReportNotFound(const ByteString& fileSpec, int colour) {
    Beep();
    EmitLine("Could not find " + fileSpec, 1, colour);
}

void ResetRedate() {
    Redating = RedateState{};
}

} // namespace korvane
