#include "redate/FileStamp.h"

#include "dos/Dos.h"
#include "redate/StampTexts.h"

namespace korvane {

namespace {

// A name the host can take: at most as long as the working copy it is read into.
constexpr std::size_t NameLimit = 64;

constexpr std::uint8_t WriteOnlyDefaultSharing = DosShareCompatibility * 16 + DosAccessWrite;

DosTimeParts ClockTime() {
    std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    DosGetTime(hour, minute, second, hundredths);
    return DosTimeParts{hour, minute, second};
}

// A system date that a stamp cannot hold is refused like a date text would be.
bool ClockDate(DosDateParts& date) {
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0;
    DosGetDate(year, month, day);
    date = DosDateParts{year, month, day};
    return IsStampDate(year, month, day);
}

// The one-character text "*" stands for the present moment.
bool IsNow(const ByteString& text) {
    return text.size() == 1 && text[0] == '*';
}

// Empty keeps the word as read from the file; "*" is the present moment.
bool ResolveTime(const ByteString& text, std::uint16_t& dosTime) {
    if (text.empty()) {
        return true;
    }
    DosTimeParts time;
    if (IsNow(text)) {
        time = ClockTime();
    } else if (!ReadTimeText(text, time)) {
        return false;
    }
    dosTime = PackDosTime(time);
    return true;
}

bool ResolveDate(const ByteString& text, DateOrder order, std::uint16_t& dosDate) {
    if (text.empty()) {
        return true;
    }
    DosDateParts date;
    if (IsNow(text) ? !ClockDate(date) : !ReadDateText(text, order, date)) {
        return false;
    }
    dosDate = PackDosDate(date);
    return true;
}

// The time is resolved before the date is looked at, so a refused time leaves both alone. The
// stamp the file has is read only when a text keeps its half: the redater's texts never do, and
// the read would be a look at the file for nothing.
bool StampOpenFile(std::int16_t handle, const ByteString& timeText, const ByteString& dateText,
                   DateOrder order) {
    std::uint16_t dosDate = 0, dosTime = 0;
    const bool keepsAHalf = timeText.empty() || dateText.empty();
    return (!keepsAHalf || DosGetFileStamp(handle, dosDate, dosTime) == 0) &&
           ResolveTime(timeText, dosTime) && ResolveDate(dateText, order, dosDate) &&
           DosSetFileStamp(handle, dosDate, dosTime) == 0;
}

} // namespace

DateOrder HostDateOrder() {
    return DateOrderOfHost(DosMajorVersion(), DosCountryDateFormat());
}

bool SetFileStamp(const ByteString& name, const ByteString& timeText, const ByteString& dateText,
                  DateOrder order) {
    if (name.empty() || name.size() > NameLimit) {
        return false;
    }
    std::int16_t handle = -1;
    if (DosOpen(name, WriteOnlyDefaultSharing, handle) != 0) {
        return false;
    }
    bool stamped = StampOpenFile(handle, timeText, dateText, order);
    // Closed once on every path, and never again: a close that failed may have lost the stamp,
    // so it does not count as stamped.
    return DosClose(handle) == 0 && stamped;
}

} // namespace korvane
