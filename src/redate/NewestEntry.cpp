#include "redate/NewestEntry.h"

#include "support/Text.h"

#include <algorithm>

namespace korvane {

namespace {

// The earliest key a windowed entry can have: 1 January of the substitute year 80.
constexpr std::int32_t LowestDateKey = 800101;

// Width of the name column after the directory part.
constexpr int NameColumn = 14;

std::int32_t DateKeyOf(std::int16_t month, std::int16_t day, std::int16_t year) {
    return std::int32_t{year} * 10000 + month * 100 + day;
}

// Three numbers as Pad2 gives them, joined by a separator: "MM-DD-YY", "HH:MM:SS".
ByteString ThreePairs(int first, int second, int third, char separator) {
    char text[8] = {'0', '0', separator, '0', '0', separator, '0', '0'};
    PutPad2(text, first);
    PutPad2(text + 3, second);
    PutPad2(text + 6, third);
    return ByteString(text, sizeof text);
}

ByteString FourDigitYear(std::int16_t year) {
    const int full = year < 100 ? 1900 + year : year;
    if (full < 1000 || full > 9999) {
        return IntToText(full);
    }
    char text[4];
    PutPad2(text, full / 100);
    PutPad2(text + 2, full);
    return ByteString(text, sizeof text);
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
    return ThreePairs(newest.StampMonth, newest.StampDay, newest.StampYear, '-');
}

ByteString ReportTimeText(const NewestEntry& newest) {
    return ThreePairs(newest.StampHour, newest.StampMinute, newest.StampSecond, ':');
}

ByteString StampDateText(const NewestEntry& newest, DateOrder order) {
    char month[2], day[2];
    PutPad2(month, newest.StampMonth);
    PutPad2(day, newest.StampDay);
    const ByteString year = FourDigitYear(newest.StampYear);
    ByteString text;
    text.reserve(6 + year.size());
    switch (order) {
    case DateOrder::DayMonthYear:
        return text.append(day, 2).append(1, '-').append(month, 2).append(1, '-').append(year);
    case DateOrder::YearMonthDay:
        return text.append(year).append(1, '-').append(month, 2).append(1, '-').append(day, 2);
    case DateOrder::MonthDayYear:
        break;
    }
    return text.append(month, 2).append(1, '-').append(day, 2).append(1, '-').append(year);
}

void PutStampedLine(ByteString& line, const ByteString& targetFile, int slashPos,
                    const ByteString& dateText, const ByteString& timeText) {
    // LeftOf(targetFile + Spaces(45), slashPos + 14), made in place.
    const std::size_t column = static_cast<std::size_t>(std::max(0, slashPos + NameColumn));
    const std::size_t fromName = std::min(column, targetFile.size());
    const std::size_t blanks = std::min(column, targetFile.size() + 45) - fromName;
    line.assign("Stamped ");
    line.append(targetFile, 0, fromName).append(blanks, ' ');
    line.append(dateText).append(1, ' ').append(timeText);
}

ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText) {
    ByteString line;
    PutStampedLine(line, targetFile, slashPos, dateText, timeText);
    return line;
}

} // namespace korvane
