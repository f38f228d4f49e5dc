#include "redate/Redate.h"

#include "archive/ArchiveReader.h"
#include "console/Console.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "redate/FileStamp.h"
#include "redate/NewestEntry.h"

namespace korvane {

namespace {

// Every entry is walked: the mask that selects them all, made once.
const ByteString EveryEntry = "*.*";

} // namespace

void RedateArchive(const ByteString& targetFile, const ByteString& shownFile, std::int16_t slashPos,
                   const ByteString& fileSpec, int colour) {
    if (FileExists(targetFile) == FlagFalse) {
        ReportNotFound(fileSpec, colour);
        return;
    }
    // The reader takes a name without "." to mean an ARC archive of that name; "NAME." is DOS's
    // own way to name NAME itself, so the file walked is the file stamped.
    const bool hasDot = targetFile.find('.') != ByteString::npos;
    std::int16_t status =
        hasDot ? ArchiveOpen(targetFile, EveryEntry) : ArchiveOpen(targetFile + ".", EveryEntry);
    const bool read = status <= 0; // the archive opened and its first header was read
    NewestEntry newest;
    for (; status == 0; status = ArchiveNext()) {
        std::int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
        EntryDate(month, day, year);
        EntryTime(hour, minute, second);
        OfferEntry(newest, month, day, year, hour, minute, second);
    }
    ArchiveClose();
    if (!AnyEntrySelected(newest)) {
        // Nothing to take a date from: the file keeps the stamp it has. A file that could not be
        // read may hold entries all the same.
        Beep();
        EmitLine((read ? "No entries in " : "Could not read ") + shownFile, 1, colour);
        return;
    }
    const ByteString dateText = ReportDateText(newest);
    const ByteString timeText = ReportTimeText(newest);
    HoldEndings(); // a run ended from outside still reports the stamp it set
    // Read back in the order it is written in, the date means the same on every host, and the
    // host's own order is never asked.
    const bool stamped =
        SetFileStamp(targetFile, timeText, StampDateText(newest), DateOrder::MonthDayYear);
    if (stamped) {
        EmitLine(StampedLine(shownFile, slashPos, dateText, timeText), 1, colour);
    }
    ReleaseEndings();
    if (!stamped) {
        Beep();
        EmitLine("Could not stamp " + shownFile + " " + dateText + " " + timeText, 1, colour);
    }
}

void ReportNotFound(const ByteString& fileSpec, int colour) {
    Beep();
    EmitLine("Could not find " + fileSpec, 1, colour);
}

} // namespace korvane
