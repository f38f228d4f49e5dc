// Helpers for the stamping and redating tests: time zones and locales set around a case, and
// local stamps read back with stat.
#pragma once

#include "support_lib/TestSupport.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// The host's date order comes from its locale; both variables are set, as a user's shell would.
struct ScopedLocale {
    explicit ScopedLocale(const std::string& name) : all("LC_ALL", name), time("LC_TIME", name) {}
    ScopedEnvironment all;
    ScopedEnvironment time;
};

// Time zones the stamps are checked in: one without and two with daylight saving time.
inline const std::vector<std::string>& TestTimeZones() {
    static const std::vector<std::string> zones = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                                   "EST5EDT,M3.2.0,M11.1.0"};
    return zones;
}

// A file's last-write time as local "YYYY-MM-DD HH:MM:SS" in the time zone set now.
inline std::string LocalStamp(const std::filesystem::path& path) {
    std::time_t seconds = static_cast<std::time_t>(ModifiedTime(path));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace korvane::test
