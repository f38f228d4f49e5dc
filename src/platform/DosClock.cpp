#include "platform/DosClock.h"

#include <ctime>
#include <initializer_list>

namespace korvane {

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The stamp's moment as a local broken-down time; false when it names no real moment.
bool StampToLocal(std::uint16_t date, std::uint16_t time, struct tm& local) {
    int year = 1980 + (date >> 9);
    int month = (date >> 5) & 0x0F;
    int day = date & 0x1F;
    int hour = time >> 11;
    int minute = (time >> 5) & 0x3F;
    int second = (time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 58) {
        return false;
    }
    local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1; // the zone's own rule decides whether daylight saving time applies
    return true;
}

// The zone's offset from universal time at a host moment, in seconds.
time_t OffsetAt(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return timegm(&local) - moment;
}

bool SameFields(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The host moment of a local broken-down time, the zone's own rule deciding on daylight saving
// time. The standard conversion looks at the zone's file on disk every time it is called; a
// wildcard run converts once per archive, so the offset is taken from the zone already loaded.
// A local time that occurs twice, when summer time ends, is the earlier moment; one skipped
// when it begins is read with the offset before the change. Both as the standard conversion.
time_t LocalToHostSeconds(const struct tm& local) {
    struct tm wanted = local;
    const time_t asIfUniversal = timegm(&wanted);
    constexpr time_t Day = 24 * 60 * 60;
    bool found = false;
    time_t best = 0;
    for (time_t probe : {asIfUniversal - Day, asIfUniversal + Day}) {
        const time_t candidate = asIfUniversal - OffsetAt(probe);
        struct tm there {};
        localtime_r(&candidate, &there);
        if (SameFields(there, wanted) && (!found || candidate < best)) {
            best = candidate;
            found = true;
        }
    }
    return found ? best : asIfUniversal - OffsetAt(asIfUniversal - Day);
}

// Clamps to the stamps DosDate and DosTime can hold.
void LocalToStamp(const struct tm& local, std::uint16_t& date, std::uint16_t& time) {
    int year = local.tm_year + 1900;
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
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

} // namespace

void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
    struct tm local {};
    auto moment = static_cast<time_t>(seconds);
    if (localtime_r(&moment, &local) == nullptr) {
        local.tm_year = seconds < 0 ? 0 : 9999; // beyond what a broken-down time holds
    }
    LocalToStamp(local, date, time);
}

bool StampToHostSeconds(std::uint16_t date, std::uint16_t time, std::int64_t& seconds) {
    struct tm local {};
    if (!StampToLocal(date, time, local)) {
        return false;
    }
    seconds = static_cast<std::int64_t>(LocalToHostSeconds(local));
    return true;
}

} // namespace korvane
