#include "redate/NewestEntry.h"

#include "support/Text.h"

namespace korvane {

namespace {

// The earliest key a windowed entry can have: 1 January of the substitute year 80.
constexpr std::int32_t LowestDateKey = 800101;

// Width of the name column after the directory part.
constexpr int NameColumn = 14;

} // namespace

void OfferEntry(NewestEntry& newest, std::int16_t month, std::int16_t day, std::int16_t year,
                std::int16_t hour, std::int16_t minute, std::int16_t second) {
    // Each stored date field is brought into range on its own: the day is not held against the
    // month's length.
    if (month < 1 || month > 12) {
        month = 1;
    }
    if (day < 1 || day > 31) {
        day = 1;
    }
    if (year < 1980 || year > 2099) {
        year = 80;
    }
    const std::int32_t dateKey = std::int32_t{year} * 10000 + month * 100 + day;
    const std::int32_t timeKey = std::int32_t{hour} * 10000 + minute * 100 + second;
    const bool newer = dateKey > newest.NewestDate ||
                       (dateKey == newest.NewestDate && timeKey > newest.NewestTime);
    if (newer) {
        newest = NewestEntry{dateKey, timeKey, year, month, day, hour, minute, second};
    }
}

bool AnyEntrySelected(const NewestEntry& newest) {
    return newest.NewestDate >= LowestDateKey;
}

ByteString ReportDateText(const NewestEntry& newest) {
    return Pad2(newest.StampMonth) + "-" + Pad2(newest.StampDay) + "-" + Pad2(newest.StampYear);
}

ByteString ReportTimeText(const NewestEntry& newest) {
    return Pad2(newest.StampHour) + ":" + Pad2(newest.StampMinute) + ":" + Pad2(newest.StampSecond);
}

ByteString StampDateText(const NewestEntry& newest) {
    // The stamp's year is 1980 to 2099, or 80 for 1980.
    const int year = newest.StampYear < 100 ? 1900 + newest.StampYear : newest.StampYear;
    return Pad2(newest.StampMonth) + "-" + Pad2(newest.StampDay) + "-" + IntToText(year);
}

ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText) {
    return "Stamped " + LeftOf(targetFile + Spaces(45), slashPos + NameColumn) + dateText + " " +
           timeText;
}

} // namespace korvane
