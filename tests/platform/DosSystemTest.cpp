// Version, the date order of the host's locale, and the system clock.
#include "platform/Dos.h"
#include "support_lib/TestSupport.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

TEST(DosSystemTest, MajorVersionIsFive) {
    EXPECT_EQ(DosMajorVersion(), 5);
}

TEST(DosSystemTest, DateOrderComesFromTheLocalesDateFormat) {
    // Checked before LC_ALL is touched, so a skip leaves the environment alone; "xx_NOWHERE" is
    // not in the list because its case needs no installed locale.
    if (std::string missing = test::MissingLocale(
            {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8", "ja_JP.UTF-8"});
        !missing.empty()) {
        GTEST_SKIP() << "locale " << missing << " is not installed here";
    }
    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the text getenv returned; from here on, old only tells
    // set from unset.
    std::string saved = old != nullptr ? old : "";
    const struct {
        const char* locale;
        // 0 is month first (en_US), 1 day first (en_GB), 2 year first (sv_SE); an unknown locale
        // is expected to give 0, as "C" does.
        int order;
    } cases[] = {
        {"C", 0},           {"POSIX", 0},       {"en_US.UTF-8", 0}, {"en_GB.UTF-8", 1},
        {"de_DE.UTF-8", 1}, {"sv_SE.UTF-8", 2}, {"ja_JP.UTF-8", 2}, {"xx_NOWHERE", 0},
    };
    for (const auto& c : cases) {
        // LC_ALL overrides LC_TIME and LANG, so the result doesn't depend on the caller's
        // settings.
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(DosCountryDateFormat(), c.order) << c.locale;
    }
    old != nullptr ? setenv("LC_ALL", saved.c_str(), 1) : unsetenv("LC_ALL");
}

TEST(DosSystemTest, DateAndTimeAreTheLocalClocks) {
    std::time_t before = std::time(nullptr);
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    DosGetDate(year, month, day);
    DosGetTime(hour, minute, second, hundredths);
    std::time_t after = std::time(nullptr);
    struct tm local {};
    localtime_r(&before, &local);
    // If the minute turns between the two readings, as from 10:59:59 to 11:00:00, the fields could
    // differ from local's, so only the ranges below are checked.
    if (before / 60 == after / 60) { // the same minute on both sides
        EXPECT_EQ(year, local.tm_year + 1900);
        EXPECT_EQ(month, local.tm_mon + 1);
        EXPECT_EQ(day, local.tm_mday);
        EXPECT_EQ(hour, local.tm_hour);
        EXPECT_EQ(minute, local.tm_min);
    }
    EXPECT_LT(second, 60);
    EXPECT_LT(hundredths, 100);
}

} // namespace
} // namespace korvane
