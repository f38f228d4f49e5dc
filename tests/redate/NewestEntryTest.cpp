/*
 * Checks how the newest entry is chosen from date and time fields, and how that choice is worded
 * for the report, the stamp and the result line. Select offers the entries one by one to a
 * NewestEntry, which keeps the best so far: the date decides, and the time counts only between
 * equal dates. Date fields out of range are replaced rather than refused, so an entry with a
 * damaged date still counts.
 */
#include "redate/NewestEntry.h"

#include "redate/StampTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

// An entry's date and time fields as the reader gives them.
struct Stored {
    std::int16_t year, month, day, hour, minute, second;
};

NewestEntry Select(const std::vector<Stored>& entries) {
    NewestEntry newest;
    for (const Stored& e : entries) {
        // OfferEntry takes month, day, year while Stored begins with the year; the fields share
        // one type, so a swap would still compile.
        OfferEntry(newest, e.month, e.day, e.year, e.hour, e.minute, e.second);
    }
    return newest;
}

TEST(NewestEntrySelection, NewestDateThenItsTime) {
    struct Case {
        const char* what;
        std::vector<Stored> entries;
        std::string date, time;
    };
    // A month outside 1 to 12 becomes January, so 13/2 and 15/3 compare as January 2 and 3. A year
    // after 2099 prints as 80 but ranks below a real 1980: 2100-12-31 loses to 1980-01-01. Times
    // stay as stored, and 31:63:62 is the most that the packed DOS time fields can hold.
    const std::vector<Case> cases = {
        {"later date, larger time first",
         {{1991, 5, 1, 10, 0, 0}, {1991, 6, 1, 9, 0, 0}, {1991, 6, 1, 8, 0, 0}},
         "06-01-91",
         "09:00:00"},
        {"newest date's time, not the largest",
         {{1991, 5, 1, 23, 0, 0}, {1991, 6, 1, 8, 0, 0}},
         "06-01-91",
         "08:00:00"},
        {"order of entries does not matter",
         {{1991, 6, 1, 8, 0, 0}, {1991, 5, 1, 23, 0, 0}},
         "06-01-91",
         "08:00:00"},
        {"same date, later time wins",
         {{1991, 6, 1, 8, 0, 0}, {1991, 6, 1, 8, 0, 2}},
         "06-01-91",
         "08:00:02"},
        {"single midnight entry", {{1991, 6, 1, 0, 0, 0}}, "06-01-91", "00:00:00"},
        {"first moment of 1980 is an entry", {{1980, 1, 1, 0, 0, 0}}, "01-01-80", "00:00:00"},
        {"month 0 is January", {{1991, 0, 15, 1, 2, 4}}, "01-15-91", "01:02:04"},
        {"months 13 and 15 are January",
         {{1991, 13, 2, 0, 0, 0}, {1991, 15, 3, 0, 0, 0}},
         "01-03-91",
         "00:00:00"},
        {"day 0 is the 1st", {{1991, 7, 0, 0, 0, 0}}, "07-01-91", "00:00:00"},
        {"day 31 of February passes", {{1991, 2, 31, 0, 0, 0}}, "02-31-91", "00:00:00"},
        {"years after 2020 count",
         {{2024, 3, 3, 0, 0, 0}, {2019, 9, 9, 0, 0, 0}},
         "03-03-24",
         "00:00:00"},
        {"2099 is still in the window", {{2099, 12, 31, 0, 0, 0}}, "12-31-99", "00:00:00"},
        {"2100 counts as year 80", {{2100, 3, 3, 5, 0, 0}}, "03-03-80", "05:00:00"},
        {"2107 counts as year 80", {{2107, 3, 3, 0, 0, 0}}, "03-03-80", "00:00:00"},
        {"the lowest key, every date field windowed, is an entry",
         {{2100, 0, 0, 0, 0, 0}},
         "01-01-80",
         "00:00:00"},
        {"an in-window year beats year 80",
         {{2100, 12, 31, 23, 0, 0}, {1980, 1, 1, 1, 0, 0}},
         "01-01-80",
         "01:00:00"},
        {"time fields are not windowed", {{1991, 6, 1, 31, 63, 62}}, "06-01-91", "31:63:62"},
    };
    for (const Case& c : cases) {
        NewestEntry newest = Select(c.entries);
        EXPECT_TRUE(AnyEntrySelected(newest)) << c.what;
        EXPECT_EQ(ReportDateText(newest), c.date) << c.what;
        EXPECT_EQ(ReportTimeText(newest), c.time) << c.what;
    }
}

TEST(NewestEntrySelection, NoEntryMeansNothingSelected) {
    NewestEntry newest = Select({});
    // The empty state must differ from the lowest entry, 01-01-80 at midnight, which the table
    // above expects to count as selected.
    EXPECT_FALSE(AnyEntrySelected(newest));
}

TEST(NewestEntrySelection, AnOlderDateLosesWhateverItsTime) {
    NewestEntry newest = Select({{1991, 6, 1, 8, 0, 0}});
    // A larger time on an older day: a comparison of times alone would wrongly take it.
    OfferEntry(newest, 5, 31, 1991, 23, 0, 0);
    OfferEntry(newest, 6, 1, 2100, 23, 0, 0); // windowed to year 80
    EXPECT_EQ(ReportDateText(newest), "06-01-91");
    EXPECT_EQ(ReportTimeText(newest), "08:00:00");
}

TEST(StampDateText, MonthFirstWithTheYearInFullReadsBackAsTheSameDay) {
    // 2024 needs its year in full, because the reader takes two digits as a year of the 1900s and
    // refuses those before 1980.
    const std::vector<Stored> days = {{1991, 12, 31, 0, 0, 0},
                                      {2024, 2, 29, 0, 0, 0},
                                      {2100, 3, 4, 0, 0, 0},
                                      {1980, 1, 2, 0, 0, 0}};
    for (const Stored& d : days) {
        NewestEntry newest = Select({d});
        DosDateParts read;
        ByteString text = StampDateText(newest);
        ASSERT_TRUE(ReadDateText(text, DateOrder::MonthDayYear, read)) << text;
        // The stamp carries the replaced year, so 2100 reads back as 1980; written as 2100, it
        // would be refused.
        EXPECT_EQ(read.Year, d.year == 2100 ? 1980 : d.year) << text;
        EXPECT_EQ(read.Month, d.month) << text;
        EXPECT_EQ(read.Day, d.day) << text;
    }
    EXPECT_EQ(StampDateText(Select({{1991, 12, 31, 0, 0, 0}})), "12-31-1991");
    EXPECT_EQ(StampDateText(Select({{2100, 3, 4, 0, 0, 0}})), "03-04-1980");
}

TEST(StampedLine, NameColumnIsFourteenWideAfterTheDirectory) {
    struct Case {
        ByteString target;
        std::string line;
    };
    // A.ZIP gets nine blanks to reach 14 characters, and ABCDEFGH.ZIP gets two. Longer names are
    // cut at 14, extension included, and the date then follows without a gap.
    for (const Case& c : {
             Case{"C:\\ZIPS\\A.ZIP", "Stamped C:\\ZIPS\\A.ZIP         12-31-91 23:59:58"},
             Case{"C:\\ABCDEFGH.ZIP", "Stamped C:\\ABCDEFGH.ZIP  12-31-91 23:59:58"},
             Case{"C:\\X\\ABCDEFGHIJKLMNOP.ZIP", "Stamped C:\\X\\ABCDEFGHIJKLMN12-31-91 23:59:58"},
             Case{"C:\\X\\ABCDEFGHIJKLMN", "Stamped C:\\X\\ABCDEFGHIJKLMN12-31-91 23:59:58"},
         }) {
        // The one-based place of the last backslash, which is also the length of the directory
        // part: 8 for C:\ZIPS\A.ZIP.
        int slashPos = static_cast<int>(c.target.rfind('\\')) + 1;
        EXPECT_EQ(StampedLine(c.target, slashPos, "12-31-91", "23:59:58"), c.line);
    }
}

} // namespace
} // namespace korvane
