// Local times and the moments of local times are the C library's own, in zones with and without
// summer time, with odd offsets, with leap seconds, and when the zone is changed between two
// conversions.
#include "host/HostClock.h"

#include "support_lib/TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr std::int64_t Day = 24 * 60 * 60;
constexpr std::int64_t From = 315532800; // 1980-01-01
constexpr std::int64_t To = 4354819200;  // 2108-01-01

std::string Text(const HostLocalTime& local) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

HostLocalTime Library(std::int64_t seconds) {
    const auto moment = static_cast<time_t>(seconds);
    struct tm fields {};
    localtime_r(&moment, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// A local time's fields read as universal time, leap seconds not counted.
std::int64_t AsIfUniversal(const HostLocalTime& local) {
    const std::int64_t year = local.year - (local.month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear =
        (153 * (local.month + (local.month > 2 ? -3 : 9)) + 2) / 5 + local.day - 1;
    const std::int64_t days =
        era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    return days * Day + local.hour * 3600 + local.minute * 60 + local.second;
}

// How far the C library's local time of a moment is from it: the zone's offset, less the leap
// seconds before it where the zone counts them.
std::int64_t OffsetAt(std::int64_t seconds) {
    return AsIfUniversal(Library(seconds)) - seconds;
}

// The moment of a local time read with the C library's offsets at the moments a day before and
// after it and, where those differ, of the two moments it may be the earlier that the C library
// reads as that very local time, else the one read with the offset before the change.
std::int64_t Reference(const HostLocalTime& local) {
    const std::int64_t universal = AsIfUniversal(local);
    const std::int64_t before = universal - OffsetAt(universal - Day);
    const std::int64_t after = universal - OffsetAt(universal + Day);
    if (before == after) {
        return before;
    }
    const bool beforeReal = Text(Library(before)) == Text(local);
    const bool afterReal = Text(Library(after)) == Text(local);
    if (beforeReal && afterReal) {
        return before < after ? before : after;
    }
    return afterReal ? after : before;
}

// Moments to look at: spread over the range, and on both sides of every change of the offset.
std::vector<std::int64_t> MomentsOf(std::mt19937_64& random) {
    std::vector<std::int64_t> moments;
    std::uniform_int_distribution<std::int64_t> anywhere(From, To);
    for (int i = 0; i < 3000; ++i) {
        moments.push_back(anywhere(random));
    }
    // Far from 1970, before the year 0 too, where the calendar's arithmetic is stretched.
    for (std::int64_t far :
         {std::int64_t{-100000000000}, std::int64_t{-62167219201}, std::int64_t{-62167219200},
          std::int64_t{-62135596800}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{951782400},
          std::int64_t{100000000000}, (std::int64_t{1} << 40) - 1}) {
        moments.push_back(far);
    }
    for (std::int64_t at = From; at < To; at += Day / 2) {
        if (OffsetAt(at) == OffsetAt(at + Day / 2)) {
            continue;
        }
        std::int64_t low = at, high = at + Day / 2; // the change lies in (low, high]
        while (high - low > 1) {
            const std::int64_t middle = low + (high - low) / 2;
            (OffsetAt(middle) == OffsetAt(low) ? low : high) = middle;
        }
        for (std::int64_t near :
             {-Day - 1, -Day, std::int64_t{-3601}, std::int64_t{-3600}, std::int64_t{-1},
              std::int64_t{0}, std::int64_t{1}, std::int64_t{1799}, std::int64_t{3599},
              std::int64_t{3600}, Day}) {
            moments.push_back(high + near);
        }
    }
    return moments;
}

bool ZoneAvailable(const std::string& zone) {
    return zone.find_first_of("0123456789") != std::string::npos ||
           std::filesystem::exists("/usr/share/zoneinfo/" + zone);
}

TEST(HostClockTest, LocalTimesAndMomentsAreTheCLibrarysInEveryZone) {
    const char* zones[] = {"UTC0",
                           "CET-1CEST,M3.5.0,M10.5.0/3",
                           "EST5EDT,M3.2.0,M11.1.0",
                           "Europe/Berlin",
                           "America/Sao_Paulo",
                           "Australia/Lord_Howe",
                           "Asia/Kathmandu",
                           "right/UTC",
                           "XST-5:30"};
    std::mt19937_64 random(1991);
    for (const char* zone : zones) {
        if (!ZoneAvailable(zone)) {
            continue;
        }
        SCOPED_TRACE(zone);
        test::ScopedEnvironment inZone("TZ", zone); // the clock is not reset: the change is seen
        int wrong = 0;
        for (std::int64_t moment : MomentsOf(random)) {
            HostLocalTime local;
            ASSERT_TRUE(HostLocalTimeOf(moment, local));
            if (Text(local) != Text(Library(moment)) && ++wrong <= 3) {
                ADD_FAILURE() << moment << ": " << Text(local) << ", not " << Text(Library(moment));
            }
            const HostLocalTime asRead = Library(moment);
            for (const HostLocalTime& typed :
                 {asRead,
                  HostLocalTime{asRead.year, asRead.month, asRead.day, asRead.hour, 30, 0}}) {
                if (HostSecondsOfLocal(typed) != Reference(typed) && ++wrong <= 3) {
                    ADD_FAILURE() << Text(typed) << ": " << HostSecondsOfLocal(typed) << ", not "
                                  << Reference(typed);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Moments known from the zones' rules, and read back as the same local times: one that occurs
// twice is the earlier moment, and where a leap second came just before a local time, that time
// is the moment after it, never the leap second itself.
TEST(HostClockTest, KnownLocalTimesAreTheirMoments) {
    const struct {
        const char* zone;
        HostLocalTime local;
        std::int64_t moment;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", {1991, 10, 27, 2, 30, 0}, 688523400},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {1991, 3, 31, 3, 0, 0}, 670381200},
        {"right/UTC", {1980, 1, 1, 0, 0, 0}, 315532800 + 9},
        {"right/UTC", {2016, 12, 31, 23, 59, 58}, 1483228800 + 26 - 2},
        {"right/UTC", {2017, 1, 1, 0, 0, 0}, 1483228800 + 27},
        {"right/Europe/Berlin", {2017, 1, 1, 1, 0, 0}, 1483228800 + 27},
        {"right/Europe/Berlin", {2023, 11, 2, 19, 45, 12}, 1698950712 + 27},
    };
    for (const auto& c : cases) {
        if (!ZoneAvailable(c.zone)) {
            continue;
        }
        test::ScopedEnvironment inZone("TZ", c.zone);
        EXPECT_EQ(HostSecondsOfLocal(c.local), c.moment) << c.zone << " " << Text(c.local);
        HostLocalTime back;
        ASSERT_TRUE(HostLocalTimeOf(c.moment, back));
        EXPECT_EQ(Text(back), Text(c.local)) << c.zone;
    }
}

} // namespace
} // namespace korvane
