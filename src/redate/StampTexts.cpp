#include "redate/StampTexts.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// The end of the text reads as NUL: neither a digit nor a delimiter.
char CharAt(std::string_view text, std::size_t pos) {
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

// One number, then a time delimiter or the end of the text; the end leaves value at 0.
bool ReadTimePart(std::string_view text, std::size_t& pos, std::uint16_t& value, bool& ended) {
    char after = CharAt(text, pos);
    if (after == '\0') {
        ended = true;
        return true;
    }
    if (!IsTimeDelimiter(after)) {
        return false;
    }
    ++pos;
    return ReadNumberIn(text, pos, value);
}

// The text as the rules read it, in place: StampWorkingText without the copy.
std::string_view WorkingView(const ByteString& text) {
    const char* chars = text.data();
    const std::size_t limit = std::min(text.size(), StampTextLimit);
    std::size_t length = 0;
    while (length < limit && chars[length] != '\0') {
        ++length;
    }
    return std::string_view(chars, length);
}

} // namespace

ByteString StampWorkingText(const ByteString& text) {
    ByteString copy = text.substr(0, StampTextLimit);
    std::size_t nul = copy.find('\0');
    return nul == ByteString::npos ? copy : copy.substr(0, nul);
}

bool ReadNumber(const ByteString& text, std::size_t& pos, std::uint16_t& value) {
    return ReadNumberIn(text, pos, value);
}

bool ReadNumberIn(std::string_view text, std::size_t& pos, std::uint16_t& value) {
    if (pos >= text.size()) {
        return false; // the end of the text is no digit
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + pos;
    while (at < end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
    if (at == end || !IsDigit(*at)) {
        pos = static_cast<std::size_t>(at - begin);
        return false;
    }
    unsigned number = 0;
    do {
        number = (number * 10 + static_cast<unsigned>(*at - '0')) & 0xFFFF;
        ++at;
    } while (at < end && IsDigit(*at));
    value = static_cast<std::uint16_t>(number);
    pos = static_cast<std::size_t>(at - begin);
    return true;
}

bool ReadTimeText(const ByteString& text, StampTime& time) {
    const std::string_view work = WorkingView(text);
    std::size_t pos = 0;
    StampTime read;
    bool ended = false;
    if (!ReadNumberIn(work, pos, read.Hour) || !ReadTimePart(work, pos, read.Minute, ended)) {
        return false;
    }
    if (!ended && !ReadTimePart(work, pos, read.Second, ended)) {
        return false;
    }
    if (read.Hour > 23 || read.Minute > 59 || read.Second > 59) {
        return false;
    }
    time = read;
    return true;
}

bool ReadDateText(const ByteString& text, DateOrder order, StampDate& date) {
    const std::string_view work = WorkingView(text);
    std::size_t pos = 0;
    std::array<std::uint16_t, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!ReadNumberIn(work, pos, numbers[i])) {
            return false;
        }
        char after = CharAt(work, pos++);
        bool last = i + 1 == numbers.size();
        if (last ? after != '\0' : !IsDateDelimiter(after)) {
            return false;
        }
    }
    std::uint16_t month = numbers[0], day = numbers[1], year = numbers[2];
    if (order == DateOrder::DayMonthYear) {
        day = numbers[0], month = numbers[1];
    } else if (order == DateOrder::YearMonthDay) {
        year = numbers[0], month = numbers[1], day = numbers[2];
    }
    std::int16_t sinceEpoch = 0;
    if (!AcceptYear(year, sinceEpoch) || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(month, static_cast<std::uint16_t>(sinceEpoch))) {
        return false;
    }
    date = StampDate{static_cast<std::uint16_t>(1980 + sinceEpoch), month, day};
    return true;
}

std::uint8_t DaysInMonth(std::uint16_t month, std::uint16_t yearsSince1980) {
    static constexpr std::array<std::uint8_t, 12> Days{31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && yearsSince1980 % 4 == 0 ? 29 : Days[month - 1];
}

DateOrder DateOrderOfHost(std::uint8_t majorVersion, std::uint8_t dateFormatCode) {
    if (majorVersion == 0) {
        return DateOrder::MonthDayYear;
    }
    switch (dateFormatCode) {
    case 1:
        return DateOrder::DayMonthYear;
    case 2:
        return DateOrder::YearMonthDay;
    default: // 0, and any code the three orders do not name
        return DateOrder::MonthDayYear;
    }
}

std::uint16_t PackDosTime(const StampTime& time) {
    return static_cast<std::uint16_t>(time.Hour * 2048 + time.Minute * 32 + time.Second / 2);
}

std::uint16_t PackDosDate(const StampDate& date) {
    return static_cast<std::uint16_t>((date.Year - 1980) * 512 + date.Month * 32 + date.Day);
}

} // namespace korvane
