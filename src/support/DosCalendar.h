// The calendar of DOS stamps: the leap rule, the months' lengths, and the two 16-bit words a
// stamp is kept in. Pure: no file and no clock is touched here.
#pragma once

#include <cstdint>

namespace korvane {

// A date as people write it: the year in full, January is 1.
struct DosDateParts {
    int Year = 1980;
    int Month = 1;
    int Day = 1;
};

struct DosTimeParts {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

inline bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 0 for a month that is not 1 to 12.
inline int DaysInMonth(int year, int month) {
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// The quotient rounded down, for the years before 0 too.
inline std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Days from 1970-01-01 to a date, the leap rule's years counted: from a year to the next, each
// of the three terms grows by one exactly when the year is a multiple of its divisor.
inline std::int64_t DaysFrom1970(int year, int month, int day) {
    const auto leapDaysBefore = [](std::int64_t y) {
        return FloorDivide(y + 3, 4) - FloorDivide(y + 99, 100) + FloorDivide(y + 399, 400);
    };
    std::int64_t days =
        365 * (std::int64_t{year} - 1970) + leapDaysBefore(year) - leapDaysBefore(1970) + day - 1;
    for (int before = 1; before < month; ++before) {
        days += DaysInMonth(year, before);
    }
    return days;
}

// Bits 0-4 the day, 5-8 the month, 9-15 the years since 1980.
inline std::uint16_t PackDosDate(const DosDateParts& date) {
    return static_cast<std::uint16_t>((date.Year - 1980) * 512 + date.Month * 32 + date.Day);
}

// Bits 0-4 the seconds halved (an odd second packs as the even one below it), 5-10 the
// minutes, 11-15 the hours.
inline std::uint16_t PackDosTime(const DosTimeParts& time) {
    return static_cast<std::uint16_t>(time.Hour * 2048 + time.Minute * 32 + time.Second / 2);
}

// The fields as stored, unchecked: months up to 15, hours up to 31, seconds up to 62.
inline DosDateParts UnpackDosDate(std::uint16_t date) {
    return DosDateParts{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F};
}

inline DosTimeParts UnpackDosTime(std::uint16_t time) {
    return DosTimeParts{time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

} // namespace korvane
