#include "dos/DosClock.h"

#include "dos/DosCalendar.h"
#include "host/HostClock.h"

namespace korvane {

namespace {

// The stamp's moment as a local time; false when it names no real moment.
bool StampToLocal(std::uint16_t date, std::uint16_t time, HostLocalTime& local) {
    const DosDateParts day = UnpackDosDate(date);
    const DosTimeParts clock = UnpackDosTime(time);
    if (day.Day < 1 || day.Day > DaysInMonth(day.Year, day.Month) || clock.Hour > 23 ||
        clock.Minute > 59 || clock.Second > 58) {
        return false;
    }
    local = HostLocalTime{day.Year, day.Month, day.Day, clock.Hour, clock.Minute, clock.Second};
    return true;
}

// Clamps to the stamps DosDate and DosTime can hold.
void LocalToStamp(const HostLocalTime& local, std::uint16_t& date, std::uint16_t& time) {
    if (local.year < 1980) {
        date = PackDosDate({1980, 1, 1});
        time = PackDosTime({0, 0, 0});
        return;
    }
    if (local.year > 2107) {
        date = PackDosDate({2107, 12, 31});
        time = PackDosTime({23, 59, 58});
        return;
    }
    // A leap second is the last second of its minute.
    const int second = local.second > 59 ? 59 : local.second;
    date = PackDosDate({local.year, local.month, local.day});
    time = PackDosTime({local.hour, local.minute, second});
}

} // namespace

void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
    HostLocalTime local;
    if (!HostLocalTimeOf(seconds, local)) {
        local.year = seconds < 0 ? 0 : 9999; // beyond what the host's local time holds
    }
    LocalToStamp(local, date, time);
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

} // namespace korvane
