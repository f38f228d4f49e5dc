// Time on a Linux host: the C library's clock and time zone, and the date order of LC_TIME.
#include "host/HostClock.h"

#include "dos/DosCalendar.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace korvane {

namespace {

constexpr std::int64_t Day = 24 * 60 * 60;

HostLocalTime FieldsOf(const struct tm& fields) {
    return HostLocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// A local time's fields read as if they were universal time without leap seconds. (The C
// library's own reverse of gmtime counts those of the zone it has loaded.)
time_t AsIfUniversal(const HostLocalTime& local) {
    return static_cast<time_t>(DaysFrom1970(local.year, local.month, local.day) * Day +
                               local.hour * 3600 + local.minute * 60 + local.second);
}

// How far a host moment's local time is from the moment, in seconds: the zone's offset, and in a
// zone that counts leap seconds, less those that came before the moment.
time_t OffsetAt(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return AsIfUniversal(FieldsOf(local)) - moment;
}

// Whether the zone reads a host moment as the local time itself: a leap second, whose fields
// count on to those of the next minute's first second, does not read as that.
bool ReadsAs(time_t moment, const HostLocalTime& local) {
    HostLocalTime there;
    return HostLocalTimeOf(moment, there) && there == local;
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

// The offsets a day before and a day after the local time give the moments it may be; only
// where they differ is there a change of offset near it, and then each candidate is checked
// against the zone. (The C library's own reverse conversion takes the zone afresh from its file
// at every call.)
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    const time_t asIfUniversal = AsIfUniversal(local);
    const time_t before = asIfUniversal - OffsetAt(asIfUniversal - Day);
    const time_t after = asIfUniversal - OffsetAt(asIfUniversal + Day);
    if (before == after) {
        return before;
    }
    const bool beforeReal = ReadsAs(before, local);
    const bool afterReal = ReadsAs(after, local);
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

// The locale the environment names now.
std::uint8_t HostDateFormat() {
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return 0;
    }
    std::uint8_t order = DateOrderOf(nl_langinfo_l(D_FMT, locale));
    freelocale(locale);
    return order;
}

void HostResetClock() {
    tzset();
}

} // namespace korvane
