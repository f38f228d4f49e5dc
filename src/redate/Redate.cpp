#include "redate/Redate.h"

#include "archive/ArchiveReader.h"
#include "console/Console.h"
#include "platform/Process.h"
#include "redate/FileStamp.h"
#include "redate/NewestEntry.h"
#include "run/RunState.h"
#include "support/Files.h"

namespace korvane {

namespace {

// The report line, made anew for every archive in room that stays.
ByteString ReportLine;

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

void RedateArchive() {
    if (FileExists(Run.TargetFile) == FlagFalse) {
        ReportNotFound();
        return;
    }
    // The reader takes a name without "." to mean an ARC archive of that name; "NAME." is DOS's
    // own way to name NAME itself, so the file walked is the file stamped.
    const bool hasDot = Run.TargetFile.find('.') != ByteString::npos;
    bool read = false;
    NewestEntry newest =
        hasDot ? WalkArchive(Run.TargetFile, read) : WalkArchive(Run.TargetFile + ".", read);
    if (!AnyEntrySelected(newest)) {
        // Nothing to take a date from: the file keeps the stamp it has. A file that could not be
        // read may hold entries all the same.
        Beep();
        EmitLine((read ? "No entries in " : "Could not read ") + Run.TargetFile, 1, Run.TextColour);
        return;
    }
    ByteString dateText = ReportDateText(newest);
    ByteString timeText = ReportTimeText(newest);
    if (!Run.StampOrder) {
        Run.StampOrder = HostDateOrder();
    }
    const DateOrder order = *Run.StampOrder;
    ByteString stampDate = StampDateText(newest, order);
    HoldEndings(); // a run ended from outside still reports the stamp it set
    if (SetFileStampInOrder(Run.TargetFile, timeText, stampDate, order)) {
        PutStampedLine(ReportLine, Run.TargetFile, Run.SlashPos, dateText, timeText);
        EmitLine(ReportLine, 1, Run.TextColour);
        ReleaseEndings();
        return;
    }
    ReleaseEndings();
    Beep();
    EmitLine("Could not stamp " + Run.TargetFile + " " + dateText + " " + timeText, 1,
             Run.TextColour);
}

void ReportNotFound() {
    Beep();
    EmitLine("Could not find " + Run.FileSpec, 1, Run.TextColour);
}

} // namespace korvane
