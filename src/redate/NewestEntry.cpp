#include "redate/NewestEntry.h"

#include "support/Text.h"

#include <algorithm>

namespace korvane {

namespace {

// The earliest key a windowed entry can have: 1 January of the substitute year 80.
constexpr std::int32_t LowestDateKey = 800101;

// Width of the name column after the directory part.
constexpr int NameColumn = 14;

} // namespace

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
    const ByteString month = Pad2(newest.StampMonth);
    const ByteString day = Pad2(newest.StampDay);
    // The stamp's year is 1980 to 2099, or 80 for 1980: always four digits in full.
    const ByteString year =
        IntToText(newest.StampYear < 100 ? 1900 + newest.StampYear : newest.StampYear);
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

// LeftOf(targetFile + Spaces(45), slashPos + 14) in the middle.
ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText) {
    const std::size_t column = static_cast<std::size_t>(std::max(0, slashPos + NameColumn));
    const std::size_t fromName = std::min(column, targetFile.size());
    const std::size_t blanks = std::min(column, targetFile.size() + 45) - fromName;
    ByteString line;
    line.reserve(8 + fromName + blanks + dateText.size() + 1 + timeText.size());
    line.append("Stamped ").append(targetFile, 0, fromName).append(blanks, ' ');
    return line.append(dateText).append(1, ' ').append(timeText);
}

} // namespace korvane
