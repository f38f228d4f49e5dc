#include "dos/DosClock.h"

#include "support/DosCalendar.h"
#include "host/HostClock.h"

#include <algorithm>

namespace korvane {

void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
    HostLocalTime local;
    if (!HostLocalTimeOf(seconds, local)) {
        local.year = seconds < 0 ? 0 : 9999; // beyond what the host's local time holds
    }
    // Clamped to the stamps DosDate and DosTime can hold.
    if (local.year < 1980) {
        local = HostLocalTime{1980, 1, 1, 0, 0, 0};
    } else if (local.year > 2107) {
        local = HostLocalTime{2107, 12, 31, 23, 59, 58};
    }
    date = PackDosDate({local.year, local.month, local.day});
    // A leap second is the last second of its minute.
    time = PackDosTime({local.hour, local.minute, std::min(local.second, 59)});
}

bool StampToHostSeconds(std::uint16_t date, std::uint16_t time, std::int64_t& seconds) {
    const DosDateParts day = UnpackDosDate(date);
    const DosTimeParts clock = UnpackDosTime(time);
    if (day.Day < 1 || day.Day > DaysInMonth(day.Year, day.Month) || clock.Hour > 23 ||
        clock.Minute > 59 || clock.Second > 58) {
        return false; // the stamp names no real moment
    }
    seconds = HostSecondsOfLocal(
        HostLocalTime{day.Year, day.Month, day.Day, clock.Hour, clock.Minute, clock.Second});
    return true;
}

} // namespace korvane
