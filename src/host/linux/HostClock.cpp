// Time on a Linux host: the C library's clock and time zone, and the date order of LC_TIME.
#include "host/HostClock.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace korvane {

namespace {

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
    local = HostLocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                          fields.tm_hour,        fields.tm_min,     fields.tm_sec};
    return true;
}

HostLocalTime HostLocalNow(int& hundredths) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
    HostLocalTime local;
    HostLocalTimeOf(now.tv_sec, local);
    return local;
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
