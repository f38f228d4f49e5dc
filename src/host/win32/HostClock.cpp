// Time on Windows: the system's clock, the rules of its time zone year by year, and the date order
// of the user's locale.
#include "host/HostClock.h"

#include "host/win32/FileTimes.h"

#include <initializer_list>
#include <map>
#include <windows.h>

namespace korvane {

namespace {

struct ClockState {
    bool zoneKnown = false;
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION present{}; // the rules in force now, for a year whose own can't be read
    std::map<int, TIME_ZONE_INFORMATION> years; // the rules of each year converted in so far
};

ClockState TheClock;

// The zone's rules for one year, as the system keeps them for every year it knows, and where it
// knows none for the year (a zone it has no yearly rules for), the rules in force now: their
// offset is the zone's own, where universal time would be none. The zone is taken once per run,
// and each year's rules once: a wildcard run converts twice per archive, mostly in the same few
// years.
const TIME_ZONE_INFORMATION& RulesFor(int year) {
    ClockState& clock = TheClock;
    if (!clock.zoneKnown) {
        if (GetDynamicTimeZoneInformation(&clock.zone) == TIME_ZONE_ID_INVALID) {
            clock.zone = DYNAMIC_TIME_ZONE_INFORMATION{};
        }
        if (GetTimeZoneInformation(&clock.present) == TIME_ZONE_ID_INVALID) {
            clock.present = TIME_ZONE_INFORMATION{}; // universal time, no summer time
        }
        clock.zoneKnown = true;
    }
    auto [rules, added] = clock.years.try_emplace(year);
    if (added &&
        !GetTimeZoneInformationForYear(static_cast<USHORT>(year), &clock.zone, &rules->second)) {
        rules->second = clock.present;
    }
    return rules->second;
}

bool ByRulesOf(int year, const SYSTEMTIME& universal, SYSTEMTIME& there) {
    return SystemTimeToTzSpecificLocalTime(&RulesFor(year), &universal, &there) != 0;
}

HostLocalTime FieldsOf(const SYSTEMTIME& time) {
    return HostLocalTime{time.wYear, time.wMonth,  time.wDay,
                         time.wHour, time.wMinute, time.wSecond};
}

// The first of day, month and year in a short-date picture such as "dd.MM.yyyy"; quoted text is
// not a part of the date.
int DateOrderOfPicture(const wchar_t* picture) {
    bool quoted = false;
    for (const wchar_t* at = picture; *at != L'\0'; ++at) {
        if (*at == L'\'') {
            quoted = !quoted;
        } else if (!quoted && (*at == L'd' || *at == L'M' || *at == L'y')) {
            return *at == L'M' ? 0 : *at == L'd' ? 1 : 2;
        }
    }
    return -1;
}

} // namespace

// Asked at every call, as DOS asks for the country settings.
std::uint8_t HostDateFormat() {
    wchar_t text[80];
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, text, 80) > 0) {
        if (int order = DateOrderOfPicture(text); order >= 0) {
            return static_cast<std::uint8_t>(order);
        }
    }
    // The older setting: "0" month first, "1" day first, "2" year first.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDATE, text, 80) > 0 && text[0] >= L'0' &&
        text[0] <= L'2') {
        return static_cast<std::uint8_t>(text[0] - L'0');
    }
    return 0;
}

// A moment is read by the rules of the year it falls in there, which at the turn of the year
// may be the year after or before the universal one. Where the clocks were put forward at the
// turn, the old rules still place the moment in the old year while the new rules place it in the
// new one: the new year's rules hold from the first moment they place in it.
bool HostLocalTimeOf(std::int64_t seconds, HostLocalTime& local) {
    const FILETIME moment = FileTimeOfSeconds(seconds);
    SYSTEMTIME universal;
    if (SecondsOfFileTime(moment) != seconds || !FileTimeToSystemTime(&moment, &universal)) {
        return false;
    }
    const int year = universal.wYear;
    for (const int rulesYear : {year + 1, year, year - 1}) {
        SYSTEMTIME there;
        if (ByRulesOf(rulesYear, universal, there) && there.wYear == rulesYear) {
            local = FieldsOf(there);
            return true;
        }
    }
    // Put back at the turn: neither year's rules place the moment in their own year.
    SYSTEMTIME there;
    if (!ByRulesOf(year, universal, there)) {
        return false;
    }
    local = FieldsOf(there);
    return true;
}

HostLocalTime HostLocalNow(int& hundredths) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    hundredths = now.wMilliseconds / 10;
    return FieldsOf(now);
}

void HostResetClock() {
    TheClock = ClockState{};
}

} // namespace korvane
