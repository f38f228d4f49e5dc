#include "redate/NewestEntry.h"

#include "support/Text.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

// The earliest key a windowed entry can have: 1 January of the substitute year 80.
constexpr std::int32_t LowestDateKey = 800101;

// Width of the name column after the directory part.
constexpr int NameColumn = 14;

// Three numbers as Pad2 gives them, joined by a separator: "MM-DD-YY", "HH:MM:SS".
ByteString ThreePairs(int first, int second, int third, char separator) {
    char text[8] = {'0', '0', separator, '0', '0', separator, '0', '0'};
    PutPad2(text, first);
    PutPad2(text + 3, second);
    PutPad2(text + 6, third);
    return ByteString(text, sizeof text);
}

} // namespace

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
    // The stamp's year is 1980 to 2099, or 80 for 1980: always four digits in full.
    const int full = newest.StampYear < 100 ? 1900 + newest.StampYear : newest.StampYear;
    // The three parts in the host's order, joined by "-".
    char text[10];
    const bool yearFirst = order == DateOrder::YearMonthDay;
    const bool dayFirst = order == DateOrder::DayMonthYear;
    char* year = text + (yearFirst ? 0 : 6);
    char* first = text + (yearFirst ? 5 : 0);
    char* second = text + (yearFirst ? 8 : 3);
    PutPad2(year, full / 100);
    PutPad2(year + 2, full);
    std::memcpy(first, dayFirst ? day : month, 2);
    std::memcpy(second, dayFirst ? month : day, 2);
    text[yearFirst ? 4 : 2] = '-';
    text[yearFirst ? 7 : 5] = '-';
    return ByteString(text, sizeof text);
}

void PutStampedLine(ByteString& line, const ByteString& targetFile, int slashPos,
                    const ByteString& dateText, const ByteString& timeText) {
    // "Stamped " + LeftOf(targetFile + Spaces(45), slashPos + 14) + dateText + " " + timeText,
    // made in place.
    static constexpr char Stamped[] = "Stamped ";
    constexpr std::size_t StampedLength = sizeof Stamped - 1;
    const std::size_t column = static_cast<std::size_t>(std::max(0, slashPos + NameColumn));
    const std::size_t fromName = std::min(column, targetFile.size());
    const std::size_t blanks = std::min(column, targetFile.size() + 45) - fromName;
    line.resize(StampedLength + fromName + blanks + dateText.size() + 1 + timeText.size());
    char* out = line.data();
    std::memcpy(out, Stamped, StampedLength);
    out += StampedLength;
    std::memcpy(out, targetFile.data(), fromName);
    out += fromName;
    std::memset(out, ' ', blanks);
    out += blanks;
    std::memcpy(out, dateText.data(), dateText.size());
    out += dateText.size();
    *out++ = ' ';
    std::memcpy(out, timeText.data(), timeText.size());
}

ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText) {
    ByteString line;
    PutStampedLine(line, targetFile, slashPos, dateText, timeText);
    return line;
}

} // namespace korvane
