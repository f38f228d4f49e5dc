// Time on a POSIX host: the C library's clock and zone, and the date order of LC_TIME.
#include "platform/HostClock.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace korvane {

namespace {

struct tm BrokenDown(const HostLocalTime& local) {
    struct tm fields {};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;
    return fields;
}

HostLocalTime FieldsOf(const struct tm& fields) {
    return HostLocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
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

// The settings that choose the locale's date format, as one text.
std::string LocaleSettings() {
    std::string settings;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(name);
        settings += value != nullptr ? value : "";
        settings += '\0';
    }
    return settings;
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
// run converts once per archive, so the offset is taken from the zone already loaded.
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    struct tm wanted = BrokenDown(local);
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

HostLocalTime HostLocalNow(int& hundredths) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm fields {};
    localtime_r(&now.tv_sec, &fields);
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return FieldsOf(fields);
}

// Loading a locale reads it from disk; a wildcard run asks once per archive, so the answer is
// kept for as long as the settings that chose it stay the same.
std::uint8_t HostDateFormat() {
    static std::string knownSettings = std::string(1, '\1');
    static std::uint8_t knownFormat = 0;
    std::string settings = LocaleSettings();
    if (settings != knownSettings) {
        knownFormat = LoadDateFormat();
        knownSettings = std::move(settings);
    }
    return knownFormat;
}

void HostResetClock() {
    tzset();
}

} // namespace korvane
