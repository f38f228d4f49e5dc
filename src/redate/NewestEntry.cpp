#include "redate/NewestEntry.h"

#include "support/Text.h"

namespace korvane {

namespace {

// The earliest key a windowed entry can have: 1 January of the substitute year 80.
constexpr std::int32_t LowestDateKey = 800101;

// Width of the name column after the directory part.
constexpr int NameColumn = 14;

std::int32_t DateKeyOf(std::int16_t month, std::int16_t day, std::int16_t year) {
    return std::int32_t{year} * 10000 + month * 100 + day;
}

ByteString FourDigitYear(std::int16_t year) {
    return IntToText(year < 100 ? 1900 + year : year);
}

} // namespace

void WindowEntryDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) {
    if (month < 1 || month > 12) {
        month = 1;
    }
    if (day < 1 || day > 31) {
        day = 1;
    }
    if (year < 1980 || year > 2099) {
        year = 80;
    }
}

bool MayBeNewest(const NewestEntry& newest, std::int16_t month, std::int16_t day,
                 std::int16_t year) {
    WindowEntryDate(month, day, year);
    return DateKeyOf(month, day, year) >= newest.NewestDate;
}

void OfferEntry(NewestEntry& newest, std::int16_t month, std::int16_t day, std::int16_t year,
                std::int16_t hour, std::int16_t minute, std::int16_t second) {
    WindowEntryDate(month, day, year);
    std::int32_t dateKey = DateKeyOf(month, day, year);
    std::int32_t timeKey = std::int32_t{hour} * 10000 + minute * 100 + second;
    bool newer = dateKey > newest.NewestDate ||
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

ByteString StampDateText(const NewestEntry& newest, DateOrder order) {
    ByteString month = Pad2(newest.StampMonth);
    ByteString day = Pad2(newest.StampDay);
    ByteString year = FourDigitYear(newest.StampYear);
    switch (order) {
    case DateOrder::DayMonthYear:
        return day + "-" + month + "-" + year;
    case DateOrder::YearMonthDay:
        return year + "-" + month + "-" + day;
    case DateOrder::MonthDayYear:
        break;
    }
    return month + "-" + day + "-" + year;
}

ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText) {
    return "Stamped " + LeftOf(targetFile + Spaces(45), slashPos + NameColumn) + dateText + " " +
           timeText;
}

} // namespace korvane
