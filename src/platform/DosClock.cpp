/*
 * Converts between host seconds and the packed DOS date and time words, by way of the host's local
 * time in both directions. Going to DOS clamps what the words cannot hold; coming back refuses a
 * stamp that names no real moment. Only the first direction remembers its last result, until
 * ResetDosClock forgets it.
 */
#include "platform/DosClock.h"

#include "platform/HostClock.h"

namespace korvane {

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The stamp's moment as a local time; false when it names no real moment.
bool StampToLocal(std::uint16_t date, std::uint16_t time, HostLocalTime& local) {
    // Seven bits of years since 1980, four of month, five of day: 5A21h gives 45, 1 and 1, so 1
    // January 2025.
    int year = 1980 + (date >> 9);
    int month = (date >> 5) & 0x0F;
    int day = date & 0x1F;
    int hour = time >> 11;
    int minute = (time >> 5) & 0x3F;
    int second = (time & 0x1F) * 2;
    // The month is checked before DaysInMonth uses it as a table index. Two-second counts of 30
    // and 31 give 60 and 62, and are refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 58) {
        return false;
    }
    local = HostLocalTime{year, month, day, hour, minute, second};
    return true;
}

// Clamps to the stamps DosDate and DosTime can hold.
void LocalToStamp(const HostLocalTime& local, std::uint16_t& date, std::uint16_t& time) {
    const int year = local.year;
    if (year < 1980) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    if (year > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // A leap second of 60 would halve to 30, which StampToLocal refuses; 59 halves to 29 and reads
    // back as 58.
    const int second = local.second > 59 ? 59 : local.second;
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | (local.month << 5) | local.day);
    time = static_cast<std::uint16_t>((local.hour << 11) | (local.minute << 5) | (second / 2));
}

struct LastStamp {
    bool known = false;
    std::int64_t seconds = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

constinit LastStamp TheLastStamp{};

LastStamp& Last() {
    return TheLastStamp;
}

} // namespace

void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
    LastStamp& last = Last();
    // Zero seconds is a real moment, so a separate flag tells whether a stamp is remembered.
    if (!last.known || last.seconds != seconds) {
        HostLocalTime local;
        if (!HostLocalTimeOf(seconds, local)) {
            // Either year lies outside 1980 to 2107, so LocalToStamp clamps without reading the
            // other fields.
            local.year = seconds < 0 ? 0 : 9999; // beyond what the host's local time holds
        }
        LocalToStamp(local, last.date, last.time);
        last.seconds = seconds;
        last.known = true;
    }
    date = last.date;
    time = last.time;
}

bool StampToHostSeconds(std::uint16_t date, std::uint16_t time, std::int64_t& seconds) {
    HostLocalTime local;
    if (!StampToLocal(date, time, local)) {
        return false;
    }
    seconds = HostSecondsOfLocal(local);
    return true;
}

void LoadTimeZone() {
    HostResetClock();
}

void ResetDosClock() {
    Last() = LastStamp{};
}

} // namespace korvane
