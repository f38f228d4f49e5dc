// Version, the date order of the host's locale, and the system clock.
#include "dos/Dos.h"
#include "support_lib/MadeLocales.h"
#include "support_lib/TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

TEST(DosSystemTest, MajorVersionIsFive) {
    EXPECT_EQ(DosMajorVersion(), 5);
}

TEST(DosSystemTest, DateOrderComesFromTheLocalesDateFormat) {
    test::MadeLocales made(
        {{"en_US.UTF-8"}, {"en_GB.UTF-8"}, {"de_DE.UTF-8"}, {"sv_SE.UTF-8"}, {"ja_JP.UTF-8"}});
    if (!made.Problem().empty()) {
        GTEST_SKIP() << made.Problem();
    }
    const struct {
        const char* locale;
        int order;
    } cases[] = {
        {"C", 0},           {"POSIX", 0},       {"en_US.UTF-8", 0}, {"en_GB.UTF-8", 1},
        {"de_DE.UTF-8", 1}, {"sv_SE.UTF-8", 2}, {"ja_JP.UTF-8", 2}, {"xx_NOWHERE", 0},
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment all("LC_ALL", c.locale);
        EXPECT_EQ(DosCountryDateFormat(), c.order) << c.locale;
    }
}

// The order is the one the environment names at the call: a setting that comes just as another
// variable goes, leaving the environment as long as before, is seen.
TEST(DosSystemTest, DateOrderFollowsASettingThatCameAsAnotherVariableWent) {
    test::MadeLocales made({{"en_GB.UTF-8"}});
    if (!made.Problem().empty()) {
        GTEST_SKIP() << made.Problem();
    }
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"LC_ALL", "LC_TIME"}) {
        if (const char* value = std::getenv(name)) {
            saved.emplace_back(name, value);
        }
        unsetenv(name);
    }
    test::ScopedEnvironment lang("LANG", "C");
    setenv("KORVANE_FILLER", "1", 1);
    EXPECT_EQ(DosCountryDateFormat(), 0);
    unsetenv("KORVANE_FILLER");
    setenv("LC_TIME", "en_GB.UTF-8", 1);
    EXPECT_EQ(DosCountryDateFormat(), 1);
    unsetenv("LC_TIME");
    setenv("KORVANE_FILLER", "1", 1);
    EXPECT_EQ(DosCountryDateFormat(), 0);
    unsetenv("KORVANE_FILLER");
    for (const auto& [name, value] : saved) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

// The first of day, month and year in the format decides; flags, widths, other conversions and
// "%%" are passed over. Made-up locales carry each format.
TEST(DosSystemTest, DateOrderIsTheFirstDatePartOfTheFormat) {
    const struct {
        const char* format;
        int order;
    } cases[] = {
        {"%m/%d/%y", 0},   {"%d.%m.%Y", 1},   {"%Y-%m-%d", 2},     {"%e/%m/%Y", 1},
        {"%b %d %Y", 0},   {"%B %e, %Y", 0},  {"%h-%d", 0},        {"%D", 0},
        {"%F", 2},         {"%C%y-%m-%d", 2}, {"%G-%m", 2},        {"%g/%m", 2},
        {"%-d.%-m.%Y", 1}, {"%_m/%_d/%y", 0}, {"%Ey/%m/%d", 2},    {"%Od.%Om.%Y", 1},
        {"%10d.%m", 1},    {"%^b %Y", 0},     {"%#d %m", 1},       {"%A %d.%m.", 1},
        {"%a, %m/%d", 0},  {"%j %Y %d", 2},   {"%%d %Y/%m/%d", 2}, {"%%%d.%m", 1},
        {"day %d", 1},     {"no parts", 0},   {"%H:%M", 0},        {"%y %", 2},
    };
    std::vector<test::LocaleToMake> locales;
    for (const auto& c : cases) {
        locales.push_back({"KVFORMAT" + std::to_string(locales.size()), c.format});
    }
    test::MadeLocales made(locales);
    if (!made.Problem().empty()) {
        GTEST_SKIP() << made.Problem();
    }
    for (std::size_t i = 0; i < locales.size(); ++i) {
        test::ScopedEnvironment all("LC_ALL", locales[i].name);
        EXPECT_EQ(DosCountryDateFormat(), cases[i].order) << cases[i].format;
    }
}

std::int64_t Hundredths(const struct timespec& moment) {
    return static_cast<std::int64_t>(moment.tv_sec) * 100 + moment.tv_nsec / 10000000;
}

// The date and time read as one moment must lie between two readings of the system clock, in
// time zones on both sides of UTC; two of them half a minute apart, so that one of them reads
// the second half of a minute whenever the test runs.
TEST(DosSystemTest, DateAndTimeAreTheLocalClocks) {
    for (const char* zone : {"UTC0", "XST-5:30", "YST10", "ZST-0:00:30"}) {
        test::ScopedEnvironment inZone("TZ", zone);
        struct timespec before {
        }, after{};
        std::uint16_t year = 0;
        std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
        // The date and the time are read apart: a reading across a change of minute (midnight
        // is one) is taken again.
        for (int tries = 0; tries < 3; ++tries) {
            clock_gettime(CLOCK_REALTIME, &before);
            DosGetDate(year, month, day);
            DosGetTime(hour, minute, second, hundredths);
            clock_gettime(CLOCK_REALTIME, &after);
            if (before.tv_sec / 60 == after.tv_sec / 60) {
                break;
            }
        }
        const std::int64_t moment =
            test::LocalSeconds(year, month, day, hour, minute, second) * 100 + hundredths;
        EXPECT_GE(moment, Hundredths(before)) << zone;
        EXPECT_LE(moment, Hundredths(after)) << zone;
        EXPECT_LT(hundredths, 100) << zone;
    }
}

} // namespace
} // namespace korvane
