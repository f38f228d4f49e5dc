// Time on a POSIX host: the C library's clock and zone, and the date order of LC_TIME.
#include "platform/HostClock.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

extern char** environ;

namespace korvane {

namespace {

HostLocalTime FieldsOf(const struct tm& fields) {
    return HostLocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (January is 1).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A local time's fields read as if they were universal time.
time_t AsIfUniversal(const HostLocalTime& local) {
    const std::int64_t days = DaysFromCivil(local.year, local.month, local.day);
    return static_cast<time_t>(days * 86400 + local.hour * 3600 + local.minute * 60 + local.second);
}

// The zone's offset from universal time at a host moment, in seconds.
time_t OffsetAt(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The order of day, month and year in a date format of the C library's: the first of them
// decides.
std::uint8_t DateOrderOf(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
        const char* conversion = p + 1;
        while (*conversion != '\0' && std::strchr("_-0^#EO123456789", *conversion) != nullptr) {
            ++conversion;
        }
        if (*conversion == '\0') {
            break;
        }
        if (std::strchr("de", *conversion) != nullptr) {
            return 1;
        }
        if (std::strchr("mbBhD", *conversion) != nullptr) {
            return 0;
        }
        if (std::strchr("yYCGgF", *conversion) != nullptr) {
            return 2;
        }
        p = conversion; // "%%" and conversions of no date part
    }
    return 0;
}

std::uint8_t LoadDateFormat() {
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return 0;
    }
    std::uint8_t order = DateOrderOf(nl_langinfo_l(D_FMT, locale));
    freelocale(locale);
    return order;
}

// The environment's settings that choose the locale's date format, where they stood when the
// format was read, and the format. Asking the environment for each setting costs a search of it
// per setting; telling that nothing moved costs a look at its end and at four entries.
constexpr std::array<const char*, 4> LocaleSettingNames = {
    "LC_ALL=", "LC_TIME=", "LANG=", "LOCPATH="};

struct DateFormatState {
    bool known = false;
    char** environment = nullptr;
    std::size_t count = 0;
    const char* lastEntry = nullptr;                            // environ[count - 1]
    std::array<std::size_t, LocaleSettingNames.size()> where{}; // count: not there
    std::array<const char*, LocaleSettingNames.size()> entry{};
    std::array<std::string, LocaleSettingNames.size()> text{};
    std::uint8_t format = 0;
};

DateFormatState& DateFormat() {
    static DateFormatState state;
    return state;
}

std::size_t EnvironmentSize() {
    std::size_t count = 0;
    while (environ != nullptr && environ[count] != nullptr) {
        ++count;
    }
    return count;
}

// Whether the environment is as long as it was: the C library appends an entry it adds, moves
// the ones behind an entry it takes away, and never gives the array back smaller, so the same
// array still ends where it did, with the same last entry, exactly when no entry came or went.
bool SameLength(const DateFormatState& state) {
    if (state.count == 0) {
        return environ == nullptr || environ[0] == nullptr;
    }
    return environ[state.count - 1] == state.lastEntry && environ[state.count] == nullptr;
}

// Whether every setting is as it was: the same environment, as long, the same entries there
// saying the same.
bool SettingsUnchanged(const DateFormatState& state) {
    if (!state.known || environ != state.environment || !SameLength(state)) {
        return false;
    }
    for (std::size_t i = 0; i < LocaleSettingNames.size(); ++i) {
        const std::size_t where = state.where[i];
        if (where < state.count && (environ[where] != state.entry[i] ||
                                    std::strcmp(state.text[i].c_str(), environ[where]) != 0)) {
            return false;
        }
    }
    return true;
}

void RememberSettings(DateFormatState& state) {
    state.environment = environ;
    state.count = EnvironmentSize();
    state.lastEntry = state.count > 0 ? environ[state.count - 1] : nullptr;
    for (std::size_t i = 0; i < LocaleSettingNames.size(); ++i) {
        const std::size_t length = std::strlen(LocaleSettingNames[i]);
        state.where[i] = state.count;
        for (std::size_t at = 0; at < state.count; ++at) {
            if (std::strncmp(environ[at], LocaleSettingNames[i], length) == 0) {
                state.where[i] = at;
                state.entry[i] = environ[at];
                state.text[i] = environ[at];
                break;
            }
        }
    }
    state.known = true;
}

} // namespace

bool HostLocalTimeOf(std::int64_t seconds, HostLocalTime& local) {
    struct tm fields {};
    auto moment = static_cast<time_t>(seconds);
    if (localtime_r(&moment, &fields) == nullptr) {
        return false;
    }
    local = FieldsOf(fields);
    return true;
}

// The standard conversion looks at the zone's file on disk every time it is called; a wildcard
// run converts once per archive, so the offsets are taken from the zone already loaded. The
// offsets a day before and a day after tell whether the offset changes near the moment; only
// then do the two ways of reading it need a look of their own.
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    const time_t asIfUniversal = AsIfUniversal(local);
    constexpr time_t Day = 24 * 60 * 60;
    const time_t before = asIfUniversal - OffsetAt(asIfUniversal - Day);
    const time_t after = asIfUniversal - OffsetAt(asIfUniversal + Day);
    if (before == after) {
        return before;
    }
    const bool beforeReal = OffsetAt(before) == asIfUniversal - before;
    const bool afterReal = OffsetAt(after) == asIfUniversal - after;
    if (beforeReal && afterReal) {
        return before < after ? before : after;
    }
    return afterReal ? after : before;
}

HostLocalTime HostLocalNow(int& hundredths) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm fields {};
    localtime_r(&now.tv_sec, &fields);
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return FieldsOf(fields);
}

// Loading a locale reads it from disk; a wildcard run asks twice per archive, so the answer is
// kept for as long as the settings that chose it stay the same.
std::uint8_t HostDateFormat() {
    DateFormatState& state = DateFormat();
    if (!SettingsUnchanged(state)) {
        RememberSettings(state);
        state.format = LoadDateFormat();
    }
    return state.format;
}

void HostResetClock() {
    tzset();
}

} // namespace korvane
