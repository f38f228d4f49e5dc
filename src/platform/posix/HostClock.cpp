// Time on a POSIX host: the C library's clock, and the date order of LC_TIME.
#include "platform/HostClock.h"

#include "platform/posix/PosixClock.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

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

std::uint8_t LoadDateFormat() {
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return 0;
    }
    std::uint8_t order = DateOrderOf(nl_langinfo_l(D_FMT, locale));
    freelocale(locale);
    return order;
}

// The date format read last, and where the environment's settings that chose it stood.
struct DateFormatState {
    SettingsWatch settings{{"LC_ALL=", "LC_TIME=", "LANG=", "LOCPATH="}, 4};
    std::uint8_t format = 0;
};

DateFormatState& DateFormat() {
    static DateFormatState state;
    return state;
}

} // namespace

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
    if (!SettingsUnchanged(state.settings)) {
        RememberSettings(state.settings);
        state.format = LoadDateFormat();
    }
    return state.format;
}

void HostResetClock() {
    tzset();
    ForgetZoneOffsets();
}

} // namespace korvane
