/*
 * Checks the byte-string helpers against fixed examples: cutting, trimming, searching, changing
 * case, writing numbers and collapsing runs. The searches give positions counted from 1, with 0
 * for no match. Texts with a NUL inside are written with the s suffix, since a plain literal would
 * end at the first NUL. The tests share no state and can run in any order.
 */
#include "support/Text.h"

#include <gtest/gtest.h>
#include <utility>

namespace korvane {
namespace {

using namespace std::string_literals;

// A count past the end gives the whole text, and a count of 0 gives nothing.
TEST(TextCutting, LeftRightAndTrimKeepTheMiddle) {
    struct Case {
        ByteString in;
        int n;
        ByteString left, right;
    };
    for (const Case& c : {Case{"ABCDE", 0, "", ""}, Case{"ABCDE", 2, "AB", "DE"},
                          Case{"ABCDE", 9, "ABCDE", "ABCDE"}, Case{"", 3, "", ""}}) {
        EXPECT_EQ(LeftOf(c.in, c.n), c.left) << c.in << " " << c.n;
        EXPECT_EQ(RightOf(c.in, c.n), c.right) << c.in << " " << c.n;
    }
    // Trimming stops at the first byte that is neither blank nor NUL, so the NUL between A and B
    // stays. A text of nothing else becomes empty.
    EXPECT_EQ(LTrim(" \0 A \0B \0"s), "A \0B \0"s);
    EXPECT_EQ(RTrim(" \0 A \0B \0"s), " \0 A \0B"s);
    EXPECT_EQ(LTrim(" \0 \0"s), "");
    EXPECT_EQ(RTrim(" \0 \0"s), "");
    EXPECT_EQ(LTrim("\tA"), "\tA"); // only blanks and NULs are trimmed
}

// An empty text gives 0 even for an empty pattern, while an empty pattern in a text that has bytes
// gives 1. The first match counts, so ".ZIP" in "X.ZIP.ZIP" is at 2, and "?" and "*" match only
// themselves.
TEST(TextSearch, InstrFindsExactBytesOnly) {
    struct Case {
        ByteString text, pattern;
        int at;
    };
    for (const Case& c : {Case{"", "A", 0}, Case{"", "", 0}, Case{"A", "", 1}, Case{"AB", "ABC", 0},
                          Case{"ABC", "ABC", 1}, Case{"X.ZIP.ZIP", ".ZIP", 2}, Case{"A?B", "?", 2},
                          Case{"AXB", "?", 0}, Case{"A*B", "*", 2}}) {
        EXPECT_EQ(Instr(c.text, c.pattern), c.at) << c.text << " / " << c.pattern;
    }
}

// A "?" in the pattern matches any byte, but a "?" in the text is an ordinary one, so "AXC" is not
// found in "A?C". The position counts from the beginning of the text and not from start: "AB" in
// "ABAB" from 2 is at 3. A start below 1 or past the end gives 0.
TEST(TextSearch, InstrWildMatchesQuestionMarksFromStart) {
    struct Case {
        int start;
        ByteString text, pattern;
        int at;
    };
    for (const Case& c :
         {Case{0, "ABC", "A", 0}, Case{-1, "ABC", "A", 0}, Case{4, "ABC", "C", 0},
          Case{1, "", "", 0}, Case{2, "ABC", "", 2}, Case{1, "XPKWARE", "PKWARE", 2},
          Case{1, "XPKWAR", "PKWARE", 0}, Case{1, "AXC", "A?C", 1}, Case{2, "ABAB", "AB", 3},
          Case{1, "A?C", "AXC", 0}}) {
        EXPECT_EQ(InstrWild(c.start, c.text, c.pattern), c.at)
            << c.start << " " << c.text << " / " << c.pattern;
    }
}

// The last match wins, still counted from the left, and "?" is a wildcard here too: "A?" in "ABAB"
// is at 3. A result of 0 means that the name has no folder before it.
TEST(TextSearch, InstrRevFindsTheLastBackslash) {
    EXPECT_EQ(InstrRev("C:\\ZIPS\\A.ZIP", "\\"), 8);
    EXPECT_EQ(InstrRev("A.ZIP", "\\"), 0);
    EXPECT_EQ(InstrRev("\\", "\\"), 1);
    EXPECT_EQ(InstrRev("AB", "ABC"), 0);
    EXPECT_EQ(InstrRev("ABAB", "A?"), 3);
}

TEST(TextCase, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("abz AZ 09 /?*\x80\xE1\xFF"s), "ABZ AZ 09 /?*\x80\xE1\xFF"s);
    EXPECT_EQ(LowerCase("ABZ az 09 /?*\x80\xC1\xFF"s), "abz az 09 /?*\x80\xC1\xFF"s);
}

TEST(TextCase, EveryByteValueHasOneCaseExceptTheTwentySixLetters) {
    // Every byte, beside the letters' neighbours: "@", "[", "`", "{" and the bytes past 127.
    for (int value = 0; value < 256; ++value) {
        // Where char is signed, values past 127 turn negative in c, so the letter ranges are
        // tested on the int.
        const char c = static_cast<char>(value);
        const bool lower = value >= 'a' && value <= 'z';
        const bool upper = value >= 'A' && value <= 'Z';
        const char expectedUpper = lower ? static_cast<char>(value - 32) : c;
        const char expectedLower = upper ? static_cast<char>(value + 32) : c;
        ASSERT_EQ(UpperCaseOf(c), expectedUpper) << value;
        ASSERT_EQ(UpperCase(std::string(1, c)), std::string(1, expectedUpper)) << value;
        ASSERT_EQ(LowerCase(std::string(1, c)), std::string(1, expectedLower)) << value;
    }
}

TEST(TextNumbers, IntToTextAndPad2) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(42), "42");
    EXPECT_EQ(IntToText(-7), "-7");
    EXPECT_EQ(IntToText(-32768), "-32768");
    EXPECT_EQ(Pad2(5), "05");
    EXPECT_EQ(Pad2(12), "12");
    EXPECT_EQ(Pad2(1991), "91");
    EXPECT_EQ(Pad2(80), "80");
    EXPECT_EQ(Pad2(0), "00");
}

// Pad2 is the last two characters of "0" and the number's digits, for a negative number too.
TEST(TextNumbers, Pad2OfNegativeNumbersKeepsTheLastTwoCharacters) {
    // For -1 the text is "0-1", which leaves "-1"; for -15 it is "0-15", which leaves "15". The
    // lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus is applied.
    const std::pair<int, const char*> cases[] = {
        {-1, "-1"},     {-9, "-9"}, {-10, "10"}, {-15, "15"},        {-100, "00"},
        {-32768, "68"}, {99, "99"}, {100, "00"}, {2147483647, "47"}, {-2147483647 - 1, "48"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(Pad2(number), text) << number;
    }
}

// CharOf keeps the low byte, so 141h gives 41h, "A", and 0 gives a string of one NUL, not an empty
// one. A negative count of spaces gives none.
TEST(TextBuilding, CharOfAndSpaces) {
    EXPECT_EQ(CharOf(0x141), "A");
    EXPECT_EQ(CharOf(0), "\0"s);
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(-2), "");
}

TEST(TextCollapse, RunsOfOneByteBecomeOne) {
    struct Case {
        ByteString in, c;
        int n;
        ByteString collapsed;
    };
    for (const Case& c :
         {Case{"C:\\\\", "\\", 3, "C:\\"}, Case{"\\", "\\", 1, "\\"},
          Case{"C:\\A\\", "\\", 5, "C:\\A\\"}, Case{"A\\\\\\B\\\\", "\\", 4, "A\\B\\"},
          Case{"AA\\\\", "\\", 3, "AA\\"}, Case{"AB", "", 2, "AB"}}) {
        ByteString s = c.in;
        // CollapseRuns works in place and returns how many leading bytes are the result; what lies
        // after them is not checked. "A\\\B\\" has 7 bytes and gives 4, "A\B\". Only runs of the
        // given byte shrink, so "AA" stays, and an empty one changes nothing.
        int n = CollapseRuns(s, c.c);
        EXPECT_EQ(n, c.n) << c.in;
        EXPECT_EQ(LeftOf(s, n), c.collapsed) << c.in;
        EXPECT_EQ(s.size(), c.in.size()) << "the text keeps its length";
    }
}

} // namespace
} // namespace korvane
