/*
 * Checks the text console through its effects on an 80 by 25 grid of characters and attributes,
 * plus the cursor shape, bell count and located display. The fixture resets the program before
 * each test, so expectations of blank cells in 0x07 hold only from that fresh start. Tests draw
 * with PrintAt or EmitLine and read the cells back through small helpers. The EmitLine
 * expectations follow one order: text goes in at row 24, column 1, and then the screen scrolls up
 * by the given number of lines.
 */
#include "console/Console.h"

#include "run/ProgramReset.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace korvane {
namespace {

// Rows and columns count from 1 as on the screen, while the row's cells are indexed from 0. Column
// 0 would turn into a huge index, so callers stay within 1 to 80.
std::uint8_t CharAt(int row, int column) {
    return ScreenRowAt(row)[static_cast<std::size_t>(column - 1)].character;
}

std::uint8_t AttrAt(int row, int column) {
    return ScreenRowAt(row)[static_cast<std::size_t>(column - 1)].attribute;
}

std::string RowText(int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
        text += static_cast<char>(CharAt(row, column));
    }
    return text;
}

// The text may be at most 80 bytes; a longer one would make the unsigned subtraction wrap.
std::string Padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// Every cell gets a character and an attribute of its own, so any move shows.
std::uint8_t PatternChar(int row, int column) {
    // The largest value, at row 25 and column 80, is 175 + 80 = 255, so the sum never wraps in a
    // byte. A shift by one row changes the character by 7.
    return static_cast<std::uint8_t>(row * 7 + column);
}
std::uint8_t PatternAttr(int row, int column) {
    // The cast keeps the low byte: the high half is the row modulo 16 and the low half the column
    // modulo 16. Row 17 therefore repeats the attributes of row 1, and the characters tell such
    // rows apart.
    return static_cast<std::uint8_t>(row * 16 + column % 16);
}

void FillPattern() {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // One call for each cell, because a call gives its whole text a single attribute.
            PrintAt(std::string(1, static_cast<char>(PatternChar(row, column))), row, column,
                    PatternAttr(row, column));
        }
    }
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
};

TEST_F(ConsoleTest, PrintAtWritesConsecutiveCellsAcrossRowEnds) {
    PrintAt("HELLO", 3, 78, 0x1E);
    EXPECT_EQ(RowText(3), std::string(77, ' ') + "HEL");
    EXPECT_EQ(RowText(4), Padded("LO"));
    EXPECT_EQ(AttrAt(3, 77), 0x07);
    EXPECT_EQ(AttrAt(3, 78), 0x1E);
    EXPECT_EQ(AttrAt(4, 2), 0x1E);
    EXPECT_EQ(AttrAt(4, 3), 0x07);

    PrintAt("", 10, 1, 0x70); // an empty text changes nothing
    EXPECT_EQ(AttrAt(10, 1), 0x07);

    PrintAt(std::string(80, 'X'), 24, 1, 0x07); // exactly one row leaves row 25 alone
    EXPECT_EQ(RowText(24), std::string(80, 'X'));
    EXPECT_EQ(RowText(25), Padded(""));
}

TEST_F(ConsoleTest, NothingIsWrittenPastTheEndOfRow25) {
    std::string longText;
    // 5000 bytes are more than the 2000 cells of the screen, so a wrap to the top would show in
    // row 1. From row 24 on, just 160 of them fit.
    for (int i = 0; i < 5000; ++i) {
        longText += static_cast<char>('A' + i % 26);
    }
    PrintAt(longText, 24, 1, 0x4F);
    EXPECT_EQ(RowText(24), longText.substr(0, 80));
    EXPECT_EQ(RowText(25), longText.substr(80, 80));
    EXPECT_EQ(AttrAt(25, 80), 0x4F);
    EXPECT_EQ(RowText(1), Padded("")); // no wrap back to the top
    EXPECT_EQ(AttrAt(1, 1), 0x07);
}

struct ScrollCase {
    const char* name;
    int lines;
};

// GoogleTest finds this overload by the argument's type and prints the case name in failures
// instead of raw bytes.
void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

// Rows that move take their colours along; vacated rows get blank characters in the colours
// their cells had.
TEST_P(ConsoleScrollTest, MovesTheScreenAndBlanksTheVacatedRows) {
    const ScrollCase c = GetParam();
    FillPattern();
    // With an empty text only the scroll acts, and 0x1F must not colour the vacated rows.
    EmitLine("", c.lines, 0x1F);
    const int moved = std::min(c.lines, 25);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            std::uint8_t character = 0x20;
            std::uint8_t attribute = PatternAttr(row, column);
            // With 2 lines, rows 1 to 23 must hold what was in rows 3 to 25, and rows 24 and 25
            // are blank in their own old attributes. With 25 or 30 lines the limit is 0, so the
            // whole screen is blank.
            if (row <= 25 - moved) {
                character = PatternChar(row + moved, column);
                attribute = PatternAttr(row + moved, column);
            }
            // ASSERT ends the test at the first wrong cell, which avoids up to 2000 reports of one
            // bad scroll.
            ASSERT_EQ(CharAt(row, column), character) << "row " << row << " column " << column;
            ASSERT_EQ(AttrAt(row, column), attribute) << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scrolls, ConsoleScrollTest,
                         ::testing::Values(ScrollCase{"None", 0}, ScrollCase{"MessageLine", 1},
                                           ScrollCase{"StartOfRun", 2},
                                           ScrollCase{"ScreenHeight", 25},
                                           ScrollCase{"BeyondTheScreen", 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, EmitLineShowsLinesInTextColourAndKeepsTheBannerColour) {
    PrintAt(std::string(80, 'B'), 24, 1, 0x70);
    EmitLine("", 1, 0x07);
    EmitLine("FIRST", 2, 0x07);
    EmitLine("SECOND", 1, 0x1F);
    // The banner climbs from row 24 by 1, 2 and 1 lines to row 20. FIRST is written at row 24 and
    // moves up by 2 and then 1, to row 21.
    EXPECT_EQ(RowText(20), std::string(80, 'B'));
    EXPECT_EQ(AttrAt(20, 80), 0x70);
    EXPECT_EQ(RowText(21), Padded("FIRST"));
    EXPECT_EQ(AttrAt(21, 1), 0x07);
    EXPECT_EQ(RowText(22), Padded(""));
    EXPECT_EQ(RowText(23), Padded("SECOND"));
    EXPECT_EQ(AttrAt(23, 6), 0x1F);
    EXPECT_EQ(AttrAt(23, 7), 0x07);
    EXPECT_EQ(RowText(24), Padded(""));
    EXPECT_EQ(RowText(25), Padded(""));
}

TEST_F(ConsoleTest, VacatedRowsKeepTheColourOfWhatLeftThem) {
    PrintAt(std::string(80, 'B'), 25, 1, 0x70);
    EmitLine("", 1, 0x07);
    EXPECT_EQ(RowText(24), std::string(80, 'B'));
    EXPECT_EQ(RowText(25), Padded(""));
    EXPECT_EQ(AttrAt(25, 1), 0x70);
    EXPECT_EQ(AttrAt(25, 80), 0x70);
}

TEST_F(ConsoleTest, LongLineContinuesOnRow25AndIsPartlyOverwritten) {
    const std::string head(80, 'H');
    const std::string tail = "0123456789ABCDEFGHIJ"; // 100 bytes in all
    EmitLine(head + tail, 1, 0x07);
    EXPECT_EQ(RowText(23), head);
    EXPECT_EQ(RowText(24), Padded(tail));
    EXPECT_EQ(RowText(25), Padded(""));
    EmitLine("NEW", 1, 0x07);
    EXPECT_EQ(RowText(22), head);
    // NEW goes over the tail, which the first scroll left on row 24, and replaces just its first
    // three characters; the rest stays and scrolls up with it.
    EXPECT_EQ(RowText(23), Padded("NEW" + tail.substr(3)));
}

TEST_F(ConsoleTest, EmptyLineStillScrolls) {
    EmitLine("A", 1, 0x07);
    EmitLine("", 2, 0x07);
    EXPECT_EQ(RowText(21), Padded("A"));
    EXPECT_EQ(RowText(22), Padded(""));
}

// hiddenStart is start with 0x20 set, and shownStart is start cut to its low five bits: 0xC0 hides
// as 0xE0 and shows as 0x00. The end value must come through unchanged.
struct CursorCase {
    std::uint8_t start, end, hiddenStart, shownStart;
};

// The braces convert to int because a stream would print a std::uint8_t as a character.
void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << "start " << int{c.start} << " end " << int{c.end};
}

class ConsoleCursorTest : public ConsoleTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ConsoleCursorTest, HideSetsBit5AndShowClearsBits5To7) {
    const CursorCase c = GetParam();
    SetCursorShape({c.start, c.end});
    HideCursor();
    EXPECT_EQ(ReadCursorShape().start, c.hiddenStart);
    EXPECT_EQ(ReadCursorShape().end, c.end);
    ShowCursor();
    EXPECT_EQ(ReadCursorShape().start, c.shownStart);
    EXPECT_EQ(ReadCursorShape().end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConsoleCursorTest,
                         ::testing::Values(CursorCase{0x06, 0x07, 0x26, 0x06}, // at power-on
                                           CursorCase{0x26, 0x07, 0x26, 0x06}, // hidden before
                                           CursorCase{0xC0, 0x0D, 0xE0, 0x00}, // bits 6 and 7
                                           CursorCase{0x1F, 0xFF, 0x3F, 0x1F}));

TEST_F(ConsoleTest, BeepSoundsTheBellOnce) {
    Beep();
    EXPECT_EQ(BellCount(), 1);
    EXPECT_EQ(RowText(25), Padded("")); // nothing on the screen
}

// The display's facts are found by the run's first output, from the display the console runs
// on, and kept for the rest of the run; the cells are the same on every display.
TEST_F(ConsoleTest, TheDisplayIsLocatedByTheFirstOutputOnly) {
    for (DisplayKind kind :
         {DisplayKind::Monochrome, DisplayKind::Cga, DisplayKind::Ega, DisplayKind::Vga}) {
        // Either kind of output may come first, so each display is tried with both; the reset in
        // between forgets the located display.
        for (bool printFirst : {true, false}) {
            ResetConsole(kind);
            HideCursor();
            Beep();
            EXPECT_FALSE(LocatedDisplay().has_value()); // cursor and bell need no screen memory
            if (printFirst) {
                PrintAt("ABC", 25, 1, 0x07);
            } else {
                EmitLine("", 1, 0x07);
            }
            // ASSERT guards the dereferences below, which need a value to be present.
            ASSERT_TRUE(LocatedDisplay().has_value());
            EXPECT_EQ(LocatedDisplay()->segment, FactsOf(kind).segment);
            EXPECT_EQ(LocatedDisplay()->retraceWait, FactsOf(kind).retraceWait);
            EmitLine("DEF", 1, 0x07);
            EXPECT_EQ(RowText(23), Padded("DEF"));
            EXPECT_EQ(RowText(24), Padded(printFirst ? "ABC" : ""));
        }
    }
}

} // namespace
} // namespace korvane
