// The calendar of stamps: months' lengths by the leap rule, and the stamp's two words.
#include "support/DosCalendar.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// 2000 is a leap year because 400 divides it, while 1900 and 2100 are not. Months outside 1 to 12
// have 0 days, so a stored month of 0, 13 or 15 has no valid day.
TEST(DosCalendar, MonthsHaveTheirLengthsAndFebruaryFollowsTheLeapRule) {
    struct Case {
        int year, month, days;
    };
    for (const Case& c :
         {Case{1991, 1, 31},  Case{1991, 2, 28}, Case{1992, 2, 29}, Case{1980, 2, 29},
          Case{2000, 2, 29},  Case{2096, 2, 29}, Case{2099, 2, 28}, Case{2100, 2, 28},
          Case{2104, 2, 29},  Case{1900, 2, 28}, Case{1991, 4, 30}, Case{1991, 6, 30},
          Case{1991, 7, 31},  Case{1991, 8, 31}, Case{1991, 9, 30}, Case{1991, 11, 30},
          Case{1991, 12, 31}, Case{1991, 0, 0},  Case{1991, 13, 0}, Case{1991, 15, 0}}) {
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

// Known days, then every year from before the year 0 to far after 2107 as long as the leap rule
// makes it.
TEST(DosCalendar, DaysFrom1970CountEveryYearByTheLeapRule) {
    struct Case {
        int year, month, day;
        std::int64_t days;
    };
    // From 1970 to 1980 there are ten years of 365 days and the leap days of 1972 and 1976, which
    // makes 3652. The dates before 1970 count downwards from -1.
    for (const Case& c : {Case{1970, 1, 1, 0}, Case{1969, 12, 31, -1}, Case{1980, 1, 1, 3652},
                          Case{2000, 3, 1, 11017}, Case{2107, 12, 31, 50402},
                          Case{0, 3, 1, -719468}, Case{-1, 1, 1, -719893}}) {
        EXPECT_EQ(DaysFrom1970(c.year, c.month, c.day), c.days) << c.year;
    }
    // The known days above fix the count at a few points, and the steps checked here carry it to
    // each year between. The second check ties February to DaysInMonth. ASSERT stops at the first
    // wrong year instead of reporting thousands.
    for (int year = -1000; year <= 3000; ++year) {
        ASSERT_EQ(DaysFrom1970(year + 1, 1, 1) - DaysFrom1970(year, 1, 1),
                  IsLeapYear(year) ? 366 : 365)
            << year;
        ASSERT_EQ(DaysFrom1970(year, 3, 1) - DaysFrom1970(year, 2, 1), DaysInMonth(year, 2))
            << year;
    }
}

TEST(DosCalendar, StampWordsPackAsTheHostKeepsThemAndUnpackAsStored) {
    struct Case {
        DosDateParts date;
        DosTimeParts time;
        std::uint16_t dateWord, timeWord;
    };
    // The date word is the years since 1980 times 512, plus the month times 32, plus the day; the
    // time word is the hour times 2048, plus the minute times 32, plus half the seconds. So
    // 23:59:58 is B800h + 760h + 1Dh = BF7Dh. In 2044 the year reaches 64 and sets the top bit, so
    // the word has to be read as unsigned.
    for (const Case& c : {
             Case{{1980, 1, 1}, {0, 0, 0}, 0x0021, 0x0000},
             Case{{1991, 12, 31}, {23, 59, 58}, 11 * 512 + 12 * 32 + 31, 0xBF7D},
             Case{{2099, 12, 31}, {12, 30, 44}, 119 * 512 + 12 * 32 + 31, 12 * 2048 + 30 * 32 + 22},
             Case{{2107, 15, 31}, {31, 63, 62}, 0xFFFF, 0xFFFF}, // every field at its most
             Case{{2044, 0, 0}, {0, 0, 2}, 64 * 512, 1},
         }) {
        EXPECT_EQ(PackDosDate(c.date), c.dateWord) << c.date.Year;
        EXPECT_EQ(PackDosTime(c.time), c.timeWord) << c.time.Hour;
        // Unpacking corrects nothing: month 15, day 0 or hour 31 comes back just as the word holds
        // it.
        const DosDateParts date = UnpackDosDate(c.dateWord);
        const DosTimeParts time = UnpackDosTime(c.timeWord);
        EXPECT_EQ(date.Year, c.date.Year);
        EXPECT_EQ(date.Month, c.date.Month);
        EXPECT_EQ(date.Day, c.date.Day);
        EXPECT_EQ(time.Hour, c.time.Hour);
        EXPECT_EQ(time.Minute, c.time.Minute);
        EXPECT_EQ(time.Second, c.time.Second);
    }
    // An odd second packs as the even one below it.
    EXPECT_EQ(PackDosTime({12, 30, 45}), PackDosTime({12, 30, 44}));
    EXPECT_EQ(PackDosTime({0, 0, 1}), 0);
}

} // namespace
} // namespace korvane
