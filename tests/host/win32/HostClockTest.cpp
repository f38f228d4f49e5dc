// Local time by the zone's own rules, in the zones the end-to-end run starts this case in (wine
// takes the zone from TZ when a program starts): the turn of a year whose rules moved the zone's
// clocks, on both sides of universal time, and a zone the system keeps no yearly rules for, whose
// offset is still the one the system gives. A run in a zone of none of the cases has nothing to
// compare with.
#include "host/HostClock.h"

#include "run/ProgramReset.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

struct ZoneCase {
    const char* zone;
    HostLocalTime universal;
    HostLocalTime local;
    const char* what;
};

const ZoneCase Cases[] = {
    // Samoa went from eleven hours behind universal time to thirteen ahead (fourteen in summer
    // time) at the end of 2011: the first hours of 2012 there are still 2011 in universal time.
    {"Pacific/Apia", {2011, 12, 31, 12, 0, 0}, {2012, 1, 1, 2, 0, 0}, "the first hours of 2012"},
    {"Pacific/Apia", {2011, 12, 31, 10, 0, 0}, {2012, 1, 1, 0, 0, 0}, "the turn to 2012"},
    {"Pacific/Apia", {2011, 7, 1, 12, 0, 0}, {2011, 7, 1, 1, 0, 0}, "2011, behind"},
    {"Pacific/Apia", {2012, 7, 1, 12, 0, 0}, {2012, 7, 2, 1, 0, 0}, "2012, ahead"},
    {"Pacific/Apia", {2012, 12, 31, 11, 0, 0}, {2013, 1, 1, 1, 0, 0}, "a turn of the same rules"},
    // The turn of the year on the other sides of universal time, where the rules stay.
    {"America/New_York", {2012, 1, 1, 3, 0, 0}, {2011, 12, 31, 22, 0, 0}, "the last of 2011"},
    {"America/New_York", {2012, 7, 1, 12, 0, 0}, {2012, 7, 1, 8, 0, 0}, "summer time"},
    {"Asia/Tokyo", {2011, 12, 31, 20, 0, 0}, {2012, 1, 1, 5, 0, 0}, "the first of 2012"},
    // Wine keeps no yearly rules for Greenland's zone since it moved to two hours behind
    // universal time in 2023: the rules in force now give its offset.
    {"America/Nuuk", {2023, 11, 2, 20, 45, 12}, {2023, 11, 2, 18, 45, 12}, "November 2023"},
    {"America/Nuuk", {2025, 1, 15, 14, 0, 0}, {2025, 1, 15, 12, 0, 0}, "January 2025"},
};

std::int64_t SecondsOf(const HostLocalTime& universal) {
    using namespace std::chrono;
    const sys_days day{year{universal.year} / universal.month / universal.day};
    return duration_cast<seconds>(day.time_since_epoch()).count() + universal.hour * 3600 +
           universal.minute * 60 + universal.second;
}

std::string Text(const HostLocalTime& time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

TEST(HostClock, LocalTimeIsByTheRulesOfItsOwnYear) {
    const char* zone = std::getenv("TZ");
    int compared = 0;
    ResetProgram();
    for (const ZoneCase& c : Cases) {
        if (zone == nullptr || std::string(zone) != c.zone) {
            continue;
        }
        ++compared;
        const std::int64_t moment = SecondsOf(c.universal);
        HostLocalTime local;
        ASSERT_TRUE(HostLocalTimeOf(moment, local)) << c.what;
        EXPECT_EQ(Text(local), Text(c.local)) << c.zone << ", " << c.what;
        EXPECT_EQ(HostSecondsOfLocal(c.local), moment) << c.zone << ", " << c.what;
    }
    if (compared == 0) {
        GTEST_SKIP() << "started by the end-to-end run, in the zones of its cases";
    }
}

} // namespace
} // namespace korvane
