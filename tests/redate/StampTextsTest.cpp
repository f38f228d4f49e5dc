/*
 * Checks how typed times and dates are read, and which date order a host's settings select.
 * TimeResult and DateResult turn the outcome of a reader into one string, with "refused" for a
 * rejected text, so that each table row compares a whole result. The traits tested on ReadNumber,
 * such as skipped leading blanks and wrapping at 65536, show again in the time and date tables.
 * Both readers look at no more than 64 characters and stop at a NUL.
 */
#include "redate/StampTexts.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

using namespace std::string_literals;

// "HH:MM:SS" of an accepted time, "refused" otherwise.
std::string TimeResult(const ByteString& text) {
    DosTimeParts time;
    // The parts are used only after the reader accepts the text, so a refusal promises nothing
    // about them.
    if (!ReadTimeText(text, time)) {
        return "refused";
    }
    char out[24];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", time.Hour, time.Minute, time.Second);
    return out;
}

// "YYYY-MM-DD" of an accepted date, "refused" otherwise.
std::string DateResult(const ByteString& text, DateOrder order) {
    DosDateParts date;
    if (!ReadDateText(text, order, date)) {
        return "refused";
    }
    char out[24];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return out;
}

TEST(ReadNumber, SkipsBlanksAndTabsWrapsAndStopsAtTheFirstNonDigit) {
    struct Case {
        ByteString text;
        bool read;
        std::uint16_t value;
        // The index of the first character not consumed, counting skipped blanks: in " \t 7x" the
        // digit is at 3, so this is 4.
        std::size_t after;
    };
    // The value is kept in 16 bits, so 65616 gives 65616 - 65536 = 80. Leading zeros are not
    // limited in number, and a sign is not accepted.
    for (const Case& c :
         {Case{"123:", true, 123, 3}, Case{" \t 7x", true, 7, 4}, Case{"65535", true, 65535, 5},
          Case{"65616", true, 80, 5}, Case{"0000000000012", true, 12, 13}, Case{"", false, 0, 0},
          Case{" \t", false, 0, 0}, Case{"-1", false, 0, 0}, Case{" :", false, 0, 0}}) {
        std::size_t pos = 0;
        // A value that no row expects, so a successful read that fails to store its number is
        // noticed.
        std::uint16_t value = 999;
        ASSERT_EQ(ReadNumber(c.text, pos, value), c.read) << c.text;
        // After a refusal the position and value are not checked, so the zeros in those rows are
        // no promise.
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(pos, c.after) << c.text;
        }
    }
}

TEST(TimeRule, HoursThenOptionalMinutesAndSeconds) {
    struct Case {
        // Holds its own length, so the row with the s suffix keeps the characters after the NUL; a
        // plain literal would lose them before the reader saw them.
        ByteString text;
        std::string result;
    };
    // Colon and dot both separate and may be mixed. Blanks may stand before a number but not after
    // the hours or minutes, where only a separator or the end will do. Nothing after the seconds
    // is examined, so "12:30:4a" gives 4 seconds, yet "12:30:456" is refused because 456 is itself
    // out of range. Ranges are checked after wrapping: 65559 becomes hour 23 and passes, 65560
    // becomes 24 and fails.
    for (const Case& c : {
             Case{"12", "12:00:00"},
             Case{"7.5", "07:05:00"},
             Case{"12:30:45", "12:30:45"},
             Case{"23:59:59", "23:59:59"},
             Case{"12.30:45", "12:30:45"},
             Case{"12:30:45.99", "12:30:45"},
             Case{"12:30:45 and more", "12:30:45"},
             Case{"65536", "00:00:00"},
             Case{"65559", "23:00:00"},
             Case{"\t9: 05", "09:05:00"},
             Case{" 1:\t2: 3", "01:02:03"},
             Case{"12\0:99"s, "12:00:00"}, // a NUL ends the text
             Case{"", "refused"},
             Case{"*", "refused"}, // "now" is the stamping step's, not the rule's
             Case{" *", "refused"},
             Case{"12:30 ", "refused"},
             Case{"12 ", "refused"},
             Case{"12:", "refused"},
             Case{"12:30:", "refused"},
             Case{"12 :30", "refused"},
             Case{"12-30", "refused"},
             Case{"24:00", "refused"},
             Case{"12:60", "refused"},
             Case{"12:30:60", "refused"},
             Case{"09.05.07", "09:05:07"}, // the redater's layout, each character in its place
             Case{"00:00:00", "00:00:00"},
             Case{"12:3a:45", "refused"},
             Case{"1a:30:45", "refused"},
             Case{"12:30:4a", "12:30:04"},
             Case{"2 :30:45", "refused"},
             Case{"12-30-45", "refused"},
             Case{"23:59:60", "refused"},
             Case{"24:59:59", "refused"},
             Case{"12:30:456", "refused"},
             Case{"12-30:45", "refused"},
             Case{"12:30-45", "refused"},
             Case{"65560", "refused"}, // wraps to 24
         }) {
        EXPECT_EQ(TimeResult(c.text), c.result) << '"' << c.text << '"';
    }
}

TEST(TimeRule, ReadsOnlyTheFirst64Characters) {
    EXPECT_EQ(TimeResult(std::string(62, ' ') + "12"), "12:00:00");
    // Cut after 64 characters, the hours read as "1".
    EXPECT_EQ(TimeResult(std::string(63, ' ') + "12"), "01:00:00");
    // All 64 characters read are blanks, so no hours are found.
    EXPECT_EQ(TimeResult(std::string(64, ' ') + "12"), "refused");
}

TEST(DateRule, ThreeNumbersReadInEachHostOrder) {
    struct Case {
        ByteString text;
        // The result of the same text under each order; a text such as 5-6-82 is valid under two
        // of them with different days.
        std::string monthDayYear, dayMonthYear, yearMonthDay;
    };
    const std::string no = "refused";
    // A year below 100 has 1900 added, and the result must lie in 1980 to 2099: 80 gives 1980,
    // while 79 and 00 are refused. The wrap comes first, so 65616 becomes 80 and then 1980. Unlike
    // a time, a date allows nothing after its last number, not even a blank. The day must exist in
    // its month, so February 29 passes in 1992 and 2096 but not in 1991.
    for (const Case& c : {
             Case{"12-31-91", "1991-12-31", no, no},
             Case{"12/31/1991", "1991-12-31", no, no},
             Case{"12/31-91", "1991-12-31", no, no},
             Case{"2.29.92", "1992-02-29", no, no},
             Case{"2-29-91", no, no, no},
             Case{"4-31-91", no, no, no},
             Case{"1-1-80", "1980-01-01", "1980-01-01", no},
             Case{"1-1-79", no, no, no},
             Case{"1-1-00", no, no, no},
             Case{"1-1-2000", "2000-01-01", "2000-01-01", no},
             Case{"12-31-2099", "2099-12-31", no, no},
             Case{"1-1-2100", no, no, no},
             Case{"1-1-65616", "1980-01-01", "1980-01-01", no},
             Case{"1-1-1979", no, no, no},
             Case{"12-31-91 ", no, no, no},
             Case{"12-31", no, no, no},
             Case{"12-31-", no, no, no},
             Case{"12-31-91-5", no, no, no},
             Case{"12 -31-91", no, no, no},
             Case{"13-1-91", no, "1991-01-13", no},
             Case{"0-1-91", no, no, no},
             Case{"31.12.91", no, "1991-12-31", no},
             Case{"29/2/2000", no, "2000-02-29", no},
             Case{"91/12/31", no, no, "1991-12-31"},
             Case{"1991-12-31", no, no, "1991-12-31"},
             Case{"2096-2-29", no, no, "2096-02-29"},
             Case{"31-12-1991", no, "1991-12-31", no}, // the redater's layouts, as above
             Case{"02/29/2096", "2096-02-29", no, no},
             Case{"02.28.2099", "2099-02-28", no, no},
             Case{"2099/12/31", no, no, "2099-12-31"},
             Case{"1980-01-01", no, no, "1980-01-01"},
             Case{"2096.02.30", no, no, no},
             Case{"1979-12-31", no, no, no},
             Case{"199a-12-31", no, no, no},
             Case{"1991-1a-31", no, no, no},
             Case{"1991-12-3a", no, no, no},
             Case{"1991-12 31", no, no, no},
             Case{"12-31-199a", no, no, no},
             Case{"1a-31-1991", no, no, no},
             Case{"12-3a-1991", no, no, no},
             Case{"12-31-1a91", no, no, no},
             Case{"12-31 1991", no, no, no},
             Case{"13-12-1991", no, "1991-12-13", no},
             Case{"12-31-1991 ", no, no, no},
             Case{"1991-12-31 ", no, no, no},
             Case{"1991-12-319", no, no, no},
             Case{"12x31-1991", no, no, no},
             Case{"12-31x1991", no, no, no},
             Case{"1991x12-31", no, no, no},
             Case{"1991-12x31", no, no, no},
             Case{"2100-1-1", no, no, no},
             Case{" 5-\t6- 82", "1982-05-06", "1982-06-05", no},
             Case{"5-6-82\0junk"s, "1982-05-06", "1982-06-05", no},
             Case{"", no, no, no},
             Case{"*", no, no, no},
         }) {
        EXPECT_EQ(DateResult(c.text, DateOrder::MonthDayYear), c.monthDayYear) << c.text;
        EXPECT_EQ(DateResult(c.text, DateOrder::DayMonthYear), c.dayMonthYear) << c.text;
        EXPECT_EQ(DateResult(c.text, DateOrder::YearMonthDay), c.yearMonthDay) << c.text;
    }
}

TEST(DateRule, ReadsOnlyTheFirst64Characters) {
    // 54 blanks and the ten characters of the date make exactly 64.
    EXPECT_EQ(DateResult(std::string(54, ' ') + "12-31-1991", DateOrder::MonthDayYear),
              "1991-12-31");
    // Cut after 64 characters, the year reads as 199.
    EXPECT_EQ(DateResult(std::string(55, ' ') + "12-31-1991", DateOrder::MonthDayYear), "refused");
}

TEST(HostOrder, FormatCodesMapToOrders) {
    struct Case {
        std::uint8_t major, code;
        DateOrder order;
    };
    // The code counts only when major is not 0: code 1 gives DayMonthYear with major 3 but
    // MonthDayYear with major 0. Codes 3 and 255, beyond the three known ones, also fall back to
    // MonthDayYear.
    for (const Case& c : {Case{3, 0, DateOrder::MonthDayYear}, Case{3, 1, DateOrder::DayMonthYear},
                          Case{3, 2, DateOrder::YearMonthDay}, Case{0, 1, DateOrder::MonthDayYear},
                          Case{0, 2, DateOrder::MonthDayYear}, Case{5, 3, DateOrder::MonthDayYear},
                          Case{5, 255, DateOrder::MonthDayYear}}) {
        // The conversion to int makes the message show numbers; a std::uint8_t would print as a
        // character.
        EXPECT_EQ(DateOrderOfHost(c.major, c.code), c.order) << int{c.major} << " " << int{c.code};
    }
}

} // namespace
} // namespace korvane
