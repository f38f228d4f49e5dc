#include "redate/StampTexts.h"

#include <array>

namespace korvane {

namespace {

// Texts are read from a working copy of at most this many characters.
constexpr std::size_t StampTextLimit = 64;

// The text as the rules read it: its first StampTextLimit characters, ended early by a NUL.
ByteString StampWorkingText(const ByteString& text) {
    const ByteString copy = text.substr(0, StampTextLimit);
    return copy.substr(0, copy.find('\0'));
}

// The end of the text reads as NUL: neither a digit nor a delimiter.
char CharAt(const ByteString& text, std::size_t pos) {
    return pos < text.size() ? text[pos] : '\0';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsTimeDelimiter(char c) {
    return c == ':' || c == '.';
}

bool IsDateDelimiter(char c) {
    return c == '/' || c == '-' || c == '.';
}

// Two-digit years 80 to 99 and four-digit years 1980 to 2099, worked in 16 bits as the numbers
// themselves are.
bool AcceptYear(std::uint16_t year, std::int16_t& sinceEpoch) {
    auto y = static_cast<std::int16_t>(year - 80);
    if (y >= 20) {
        y = static_cast<std::int16_t>(y - 1900);
    }
    sinceEpoch = y;
    return y >= 0 && y <= 119;
}

// The three numbers of a date text in the order written.
bool ReadDateNumbers(const ByteString& text, std::array<std::uint16_t, 3>& numbers) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!ReadNumber(text, pos, numbers[i])) {
            return false;
        }
        char after = CharAt(text, pos++);
        bool last = i + 1 == numbers.size();
        if (last ? after != '\0' : !IsDateDelimiter(after)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadNumber(const ByteString& text, std::size_t& pos, std::uint16_t& value) {
    while (CharAt(text, pos) == ' ' || CharAt(text, pos) == '\t') {
        ++pos;
    }
    if (!IsDigit(CharAt(text, pos))) {
        return false;
    }
    unsigned number = 0;
    for (; IsDigit(CharAt(text, pos)); ++pos) {
        number = (number * 10 + static_cast<unsigned>(text[pos] - '0')) & 0xFFFF;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

bool ReadTimeText(const ByteString& text, DosTimeParts& time) {
    const ByteString work = StampWorkingText(text);
    std::array<std::uint16_t, 3> parts{}; // hour, minute, second
    std::size_t pos = 0;
    if (!ReadNumber(work, pos, parts[0])) {
        return false;
    }
    for (std::size_t i = 1; i < parts.size() && CharAt(work, pos) != '\0'; ++i) {
        if (!IsTimeDelimiter(CharAt(work, pos++)) || !ReadNumber(work, pos, parts[i])) {
            return false;
        }
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    time = DosTimeParts{parts[0], parts[1], parts[2]};
    return true;
}

bool ReadDateText(const ByteString& text, DateOrder order, DosDateParts& date) {
    std::array<std::uint16_t, 3> numbers{};
    if (!ReadDateNumbers(StampWorkingText(text), numbers)) {
        return false;
    }
    std::uint16_t month = numbers[0], day = numbers[1], year = numbers[2];
    if (order == DateOrder::DayMonthYear) {
        day = numbers[0], month = numbers[1];
    } else if (order == DateOrder::YearMonthDay) {
        year = numbers[0], month = numbers[1], day = numbers[2];
    }
    std::int16_t sinceEpoch = 0;
    if (!AcceptYear(year, sinceEpoch) || !IsStampDate(1980 + sinceEpoch, month, day)) {
        return false;
    }
    date = DosDateParts{1980 + sinceEpoch, month, day};
    return true;
}

// DaysInMonth is 0 for a month that is not 1 to 12.
bool IsStampDate(int year, int month, int day) {
    return year >= 1980 && year <= 2099 && day >= 1 && day <= DaysInMonth(year, month);
}

// A host without country settings, and a code the three orders do not name, give month first.
DateOrder DateOrderOfHost(std::uint8_t majorVersion, std::uint8_t dateFormatCode) {
    const bool named = majorVersion != 0 && dateFormatCode <= 2;
    return named ? static_cast<DateOrder>(dateFormatCode) : DateOrder::MonthDayYear;
}

} // namespace korvane
