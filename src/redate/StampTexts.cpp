#include "redate/StampTexts.h"

#include <algorithm>
#include <array>
#include <cstring>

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
    const void* nul = std::memchr(chars, '\0', limit);
    const std::size_t length =
        nul == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(nul) - chars);
    return std::string_view(chars, length);
}

// Two digits, as a number; false when either is no digit.
bool TwoDigits(const char* at, unsigned& value) {
    const unsigned tens = static_cast<unsigned char>(at[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(at[1]) - unsigned{'0'};
    value = tens * 10 + ones;
    return tens <= 9 && ones <= 9;
}

// "HH:MM:SS" exactly, as the redater hands a time over, read without the general rule's steps:
// what it gives is what the general rule gives such a text. False for any other text.
bool ReadPlainTime(std::string_view work, StampTime& time) {
    unsigned hour = 0, minute = 0, second = 0;
    const char* at = work.data();
    if (work.size() != 8 || !IsTimeDelimiter(at[2]) || !IsTimeDelimiter(at[5]) ||
        !TwoDigits(at, hour) || !TwoDigits(at + 3, minute) || !TwoDigits(at + 6, second)) {
        return false;
    }
    time = StampTime{static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                     static_cast<std::uint16_t>(second)};
    return true;
}

// "MM-DD-YYYY" (or with the day first) or "YYYY-MM-DD" exactly, with any date delimiters, as
// the redater hands a date over, read without the general rule's steps: the numbers in the order
// written, as the general rule reads them from such a text. False for any other text.
bool ReadPlainDate(std::string_view work, bool yearFirst, std::array<std::uint16_t, 3>& numbers) {
    if (work.size() != 10) {
        return false;
    }
    const char* at = work.data();
    // Where the first delimiter and the second and third pairs of digits stand; the second
    // delimiter stands three on, the fourth pair at 8.
    const std::size_t delimiter = yearFirst ? 4 : 2;
    const std::size_t second = yearFirst ? 2 : 3;
    const std::size_t third = yearFirst ? 5 : 6;
    unsigned pairs[4] = {};
    if (!IsDateDelimiter(at[delimiter]) || !IsDateDelimiter(at[delimiter + 3]) ||
        !TwoDigits(at, pairs[0]) || !TwoDigits(at + second, pairs[1]) ||
        !TwoDigits(at + third, pairs[2]) || !TwoDigits(at + 8, pairs[3])) {
        return false;
    }
    if (yearFirst) {
        numbers = {static_cast<std::uint16_t>(pairs[0] * 100 + pairs[1]),
                   static_cast<std::uint16_t>(pairs[2]), static_cast<std::uint16_t>(pairs[3])};
    } else {
        numbers = {static_cast<std::uint16_t>(pairs[0]), static_cast<std::uint16_t>(pairs[1]),
                   static_cast<std::uint16_t>(pairs[2] * 100 + pairs[3])};
    }
    return true;
}

// The hours, minutes and seconds of a time text, the general way.
bool ReadTimeNumbers(std::string_view work, StampTime& read) {
    std::size_t pos = 0;
    bool ended = false;
    return ReadNumberIn(work, pos, read.Hour) && ReadTimePart(work, pos, read.Minute, ended) &&
           (ended || ReadTimePart(work, pos, read.Second, ended));
}

// The three numbers of a date text in the order written, the general way.
bool ReadDateNumbers(std::string_view work, std::array<std::uint16_t, 3>& numbers) {
    std::size_t pos = 0;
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
    return true;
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
    StampTime read;
    if (!ReadPlainTime(work, read) && !ReadTimeNumbers(work, read)) {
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
    std::array<std::uint16_t, 3> numbers{};
    if (!ReadPlainDate(work, order == DateOrder::YearMonthDay, numbers) &&
        !ReadDateNumbers(work, numbers)) {
        return false;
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
