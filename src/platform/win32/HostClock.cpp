// Time on Windows: the system's clock, the rules of its time zone year by year, and the date order
// of the user's locale.
#include "platform/HostClock.h"

#include "platform/win32/FileTimes.h"

#include <initializer_list>
#include <windows.h>

namespace korvane {

namespace {

constexpr std::int64_t Day = 24 * 60 * 60;

struct ClockState {
    bool zoneKnown = false;
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    int rulesYear = 0; // the year whose rules are in rules; 0 for none yet
    TIME_ZONE_INFORMATION rules{};
    int dateFormat = -1; // not yet asked
};

ClockState& Clock() {
    static ClockState state;
    return state;
}

// The zone's rules for one year, as the system keeps them for every year it knows. The zone is
// taken once per run, and the rules of the year converted last are kept: a wildcard run converts
// twice per archive, mostly in the same few years.
const TIME_ZONE_INFORMATION& RulesFor(int year) {
    ClockState& clock = Clock();
    if (!clock.zoneKnown) {
        if (GetDynamicTimeZoneInformation(&clock.zone) == TIME_ZONE_ID_INVALID) {
            clock.zone = DYNAMIC_TIME_ZONE_INFORMATION{}; // universal time, no summer time
        }
        clock.zoneKnown = true;
    }
    if (clock.rulesYear != year) {
        if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), &clock.zone, &clock.rules)) {
            clock.rules = TIME_ZONE_INFORMATION{};
        }
        clock.rulesYear = year;
    }
    return clock.rules;
}

HostLocalTime FieldsOf(const SYSTEMTIME& time) {
    return HostLocalTime{time.wYear, time.wMonth,  time.wDay,
                         time.wHour, time.wMinute, time.wSecond};
}

bool SameFields(const HostLocalTime& a, const HostLocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// A local time read as if it were universal time, in seconds; false outside what a SYSTEMTIME
// holds.
bool AsIfUniversal(const HostLocalTime& local, std::int64_t& seconds) {
    if (local.year < 1601 || local.year > 30827) {
        return false;
    }
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(local.year);
    time.wMonth = static_cast<WORD>(local.month);
    time.wDay = static_cast<WORD>(local.day);
    time.wHour = static_cast<WORD>(local.hour);
    time.wMinute = static_cast<WORD>(local.minute);
    time.wSecond = static_cast<WORD>(local.second);
    FILETIME asFileTime;
    if (!SystemTimeToFileTime(&time, &asFileTime)) {
        return false;
    }
    seconds = SecondsOfFileTime(asFileTime);
    return true;
}

// How far local time is ahead of universal time at a moment, in seconds.
std::int64_t OffsetAt(std::int64_t moment) {
    HostLocalTime local;
    std::int64_t asUniversal = 0;
    if (!HostLocalTimeOf(moment, local) || !AsIfUniversal(local, asUniversal)) {
        return 0;
    }
    return asUniversal - moment;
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

int LoadDateFormat() {
    wchar_t text[80];
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, text, 80) > 0) {
        if (int order = DateOrderOfPicture(text); order >= 0) {
            return order;
        }
    }
    // The older setting: "0" month first, "1" day first, "2" year first.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDATE, text, 80) > 0 && text[0] >= L'0' &&
        text[0] <= L'2') {
        return text[0] - L'0';
    }
    return 0;
}

} // namespace

bool HostLocalTimeOf(std::int64_t seconds, HostLocalTime& local) {
    const FILETIME moment = FileTimeOfSeconds(seconds);
    SYSTEMTIME universal;
    SYSTEMTIME there;
    if (SecondsOfFileTime(moment) != seconds || !FileTimeToSystemTime(&moment, &universal) ||
        !SystemTimeToTzSpecificLocalTime(&RulesFor(universal.wYear), &universal, &there)) {
        return false;
    }
    local = FieldsOf(there);
    return true;
}

// The zone's offset a day before and a day after give the candidates; a change of offset within
// a day of the time is the only way a local time can occur twice or not at all.
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    std::int64_t asIfUniversal = 0;
    if (!AsIfUniversal(local, asIfUniversal)) {
        return 0;
    }
    const std::int64_t before = asIfUniversal - OffsetAt(asIfUniversal - Day);
    const std::int64_t after = asIfUniversal - OffsetAt(asIfUniversal + Day);
    for (std::int64_t candidate :
         {before < after ? before : after, before < after ? after : before}) {
        HostLocalTime there;
        if (HostLocalTimeOf(candidate, there) && SameFields(there, local)) {
            return candidate; // the earlier one where there are two
        }
    }
    return before; // skipped when summer time began: the offset before the change
}

HostLocalTime HostLocalNow(int& hundredths) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    hundredths = now.wMilliseconds / 10;
    return FieldsOf(now);
}

// Asked once per run: a wildcard run asks once per archive.
std::uint8_t HostDateFormat() {
    ClockState& clock = Clock();
    if (clock.dateFormat < 0) {
        clock.dateFormat = LoadDateFormat();
    }
    return static_cast<std::uint8_t>(clock.dateFormat);
}

void HostResetClock() {
    Clock() = ClockState{};
}

} // namespace korvane
