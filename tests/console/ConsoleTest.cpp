#include "console/Console.h"

#include "platform/Video.h"
#include "run/RunState.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr std::uint32_t PageBytes = 4096;

std::uint32_t Offset(int row, int column, std::uint32_t page = 0) {
    return page * PageBytes + static_cast<std::uint32_t>(((row - 1) * 80 + (column - 1)) * 2);
}

std::uint8_t CharAt(int row, int column, std::uint16_t segment = ColourSegment) {
    return VideoPeek(segment, Offset(row, column));
}

std::uint8_t AttrAt(int row, int column, std::uint16_t segment = ColourSegment) {
    return VideoPeek(segment, Offset(row, column) + 1);
}

std::string RowText(int row, std::uint16_t segment = ColourSegment) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
        text += static_cast<char>(CharAt(row, column, segment));
    }
    return text;
}

std::string Padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// Every cell of page 0 gets a character and an attribute of its own, so any move shows.
std::uint8_t PatternChar(int row, int column) {
    return static_cast<std::uint8_t>(row * 7 + column);
}
std::uint8_t PatternAttr(int row, int column) {
    return static_cast<std::uint8_t>(row * 16 + column % 16);
}

void FillPattern() {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            VideoPoke(ColourSegment, Offset(row, column), PatternChar(row, column));
            VideoPoke(ColourSegment, Offset(row, column) + 1, PatternAttr(row, column));
        }
    }
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDisplay();
        ResetConsole();
        ResetRunState();
    }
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
    for (int i = 0; i < 5000; ++i) {
        longText += static_cast<char>('A' + i % 26);
    }
    PrintAt(longText, 24, 1, 0x4F);
    EXPECT_EQ(RowText(24), longText.substr(0, 80));
    EXPECT_EQ(RowText(25), longText.substr(80, 80));
    EXPECT_EQ(AttrAt(25, 80), 0x4F);
    EXPECT_EQ(RowText(1), Padded("")); // no wrap back to the top
    // The rest of the page and the next page keep their power-on blanks.
    EXPECT_EQ(VideoPeek(ColourSegment, PageBytes), 0x20);
    EXPECT_EQ(VideoPeek(ColourSegment, PageBytes + 1), 0x07);
    EXPECT_EQ(VideoPeek(ColourSegment, Offset(5, 1, 1)), 0x20);
}

struct ScrollCase {
    const char* name;
    int top, left, bottom, right, lines;
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

// Rows that move take their colours along; vacated rows get blank characters in the colours
// their cells had; cells outside the window are never touched.
TEST_P(ConsoleScrollTest, MovesTheWindowAndBlanksTheVacatedRows) {
    const ScrollCase c = GetParam();
    FillPattern();
    ScrollUp(c.top, c.left, c.bottom, c.right, c.lines, -1);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const bool inside =
                row >= c.top && row <= c.bottom && column >= c.left && column <= c.right;
            std::uint8_t character = PatternChar(row, column);
            std::uint8_t attribute = PatternAttr(row, column);
            if (inside && row <= c.bottom - c.lines) {
                character = PatternChar(row + c.lines, column);
                attribute = PatternAttr(row + c.lines, column);
            } else if (inside) {
                character = 0x20;
            }
            ASSERT_EQ(CharAt(row, column), character) << "row " << row << " column " << column;
            ASSERT_EQ(AttrAt(row, column), attribute) << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleScrollTest,
                         ::testing::Values(ScrollCase{"MessageLine", 1, 1, 25, 80, 1},
                                           ScrollCase{"StartOfRun", 1, 1, 25, 80, 2},
                                           ScrollCase{"WindowHeight", 1, 1, 25, 80, 25},
                                           ScrollCase{"InnerWindow", 5, 10, 8, 20, 2},
                                           ScrollCase{"OneRow", 7, 1, 7, 80, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ScrollUpWorksOnTheNumberedPage) {
    VideoPoke(ColourSegment, Offset(2, 1, 1), 'P');
    VideoPoke(ColourSegment, Offset(2, 1, 0), 'Q');
    ScrollUp(1, 1, 25, 80, 1, 1);
    EXPECT_EQ(VideoPeek(ColourSegment, Offset(1, 1, 1)), 'P');
    EXPECT_EQ(CharAt(2, 1), 'Q'); // the page shown stays as it was
}

TEST_F(ConsoleTest, EmitLineShowsLinesInTextColourAndKeepsTheBannerColour) {
    PrintAt(std::string(80, 'B'), 24, 1, 0x70);
    ScrollUp(1, 1, 25, 80, 1, -1);
    EmitLine("FIRST", 2);
    korvane::Run.TextColour = 0x1F;
    EmitLine("SECOND", 1);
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
    ScrollUp(1, 1, 25, 80, 1, -1);
    EXPECT_EQ(RowText(24), std::string(80, 'B'));
    EXPECT_EQ(RowText(25), Padded(""));
    EXPECT_EQ(AttrAt(25, 1), 0x70);
    EXPECT_EQ(AttrAt(25, 80), 0x70);
}

TEST_F(ConsoleTest, LongLineContinuesOnRow25AndIsPartlyOverwritten) {
    const std::string head(80, 'H');
    const std::string tail = "0123456789ABCDEFGHIJ"; // 100 bytes in all
    EmitLine(head + tail, 1);
    EXPECT_EQ(RowText(23), head);
    EXPECT_EQ(RowText(24), Padded(tail));
    EXPECT_EQ(RowText(25), Padded(""));
    EmitLine("NEW", 1);
    EXPECT_EQ(RowText(22), head);
    EXPECT_EQ(RowText(23), Padded("NEW" + tail.substr(3)));
}

TEST_F(ConsoleTest, EmptyLineStillScrolls) {
    EmitLine("A", 1);
    EmitLine("", 2);
    EXPECT_EQ(RowText(21), Padded("A"));
    EXPECT_EQ(RowText(22), Padded(""));
}

struct CursorCase {
    std::uint8_t start, end, hiddenStart, shownStart;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << "start " << int{c.start} << " end " << int{c.end};
}

class ConsoleCursorTest : public ConsoleTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ConsoleCursorTest, HideSetsBit5AndShowClearsBits5To7) {
    const CursorCase c = GetParam();
    BiosSetCursorShape(3, c.start, c.end);
    std::uint8_t start = 0;
    std::uint8_t end = 0;
    HideCursor();
    BiosCursorShape(0, start, end);
    EXPECT_EQ(start, c.hiddenStart);
    EXPECT_EQ(end, c.end);
    ShowCursor();
    BiosCursorShape(0, start, end);
    EXPECT_EQ(start, c.shownStart);
    EXPECT_EQ(end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConsoleCursorTest,
                         ::testing::Values(CursorCase{0x06, 0x07, 0x26, 0x06}, // at power-on
                                           CursorCase{0x26, 0x07, 0x26, 0x06}, // hidden before
                                           CursorCase{0xC0, 0x0D, 0xE0, 0x00}, // bits 6 and 7
                                           CursorCase{0x1F, 0xFF, 0x3F, 0x1F}));

TEST_F(ConsoleTest, BeepSoundsTheBellOnce) {
    Beep();
    EXPECT_EQ(ReadDisplayCounters().bells, 1);
    EXPECT_EQ(RowText(25), Padded("")); // nothing on the screen
}

struct LocateCase {
    const char* name;
    DisplayKind kind;
    std::uint16_t segment;
    bool waits;
};

void PrintTo(const LocateCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleLocateTest : public ConsoleTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(ConsoleLocateTest, FindsScreenMemoryAndWaitsForTheRetraceOnlyWhenNeeded) {
    const LocateCase c = GetParam();
    ResetDisplay(c.kind);
    ResetConsole();
    PrintAt("ABC", 25, 1, 0x07);
    EXPECT_EQ(RowText(25, c.segment), Padded("ABC"));
    const DisplayCounters afterPrint = ReadDisplayCounters();
    ScrollUp(1, 1, 25, 80, 1, -1);
    EXPECT_EQ(RowText(24, c.segment), Padded("ABC"));
    const DisplayCounters afterScroll = ReadDisplayCounters();

    EXPECT_EQ(afterPrint.videoModeQueries, 1);
    EXPECT_EQ(afterScroll.videoModeQueries, 2);
    const long cells = 3 + 24 * 80 + 80; // written, then moved, then blanked
    if (c.waits) {
        // One hold of interrupts per cell, each after a wait for both edges of the retrace.
        EXPECT_EQ(afterScroll.interruptHolds, cells);
        EXPECT_GE(afterScroll.statusPortReads, 2 * cells);
    } else {
        EXPECT_EQ(afterScroll.interruptHolds, 0);
        EXPECT_EQ(afterScroll.statusPortReads, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ConsoleLocateTest,
    ::testing::Values(LocateCase{"Vga", DisplayKind::Vga, ColourSegment, false},
                      LocateCase{"Monochrome", DisplayKind::Monochrome, MonochromeSegment, false},
                      LocateCase{"Ega", DisplayKind::Ega, ColourSegment, false},
                      LocateCase{"FirstColour", DisplayKind::FirstColour, ColourSegment, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The retrace steps as letters: "r" a read in a retrace, "n" a read outside one, "-" interrupts
// held, "+" interrupts released.
std::string RetraceSteps() {
    std::string steps;
    for (RetraceEvent event : ReadRetraceEvents()) {
        steps += event == RetraceEvent::InRetrace       ? 'r'
                 : event == RetraceEvent::NoRetrace     ? 'n'
                 : event == RetraceEvent::InterruptsOff ? '-'
                                                        : '+';
    }
    return steps;
}

// Each cell: a wait, interrupts on, for the retrace under way to end; interrupts held; a wait
// for the next retrace to begin; the cell touched; interrupts released. Nothing is held across
// the first wait or past the cell.
TEST_F(ConsoleTest, RetraceWaitingHoldsInterruptsForOneCellAtATime) {
    ResetDisplay(DisplayKind::FirstColour);
    ResetConsole();
    PrintAt("ABC", 25, 1, 0x07);
    const std::string printed = RetraceSteps();
    ScrollUp(1, 1, 25, 80, 1, -1);
    const std::string steps = RetraceSteps();
    EXPECT_EQ(RowText(24), Padded("ABC"));

    const std::regex oneCell("r*n-n*r\\+");
    const auto countCells = [&](const std::string& text) {
        std::size_t cells = 0;
        for (std::size_t at = 0; at < text.size(); ++cells) {
            std::smatch match;
            const std::string rest = text.substr(at);
            if (!std::regex_search(rest, match, oneCell, std::regex_constants::match_continuous)) {
                ADD_FAILURE() << "cell " << cells << " goes: " << rest.substr(0, 12);
                return cells;
            }
            at += static_cast<std::size_t>(match.length(0));
        }
        return cells;
    };
    EXPECT_EQ(countCells(printed), 3u);
    EXPECT_EQ(countCells(steps), 3u + 24 * 80 + 80); // written, then moved, then blanked
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), '+') << "interrupts are left held";
}

TEST_F(ConsoleTest, ScreenMemoryIsLocatedOncePerRun) {
    PrintAt("A", 1, 1, 0x07); // located as colour
    ResetDisplay(DisplayKind::Monochrome);
    PrintAt("B", 1, 1, 0x07);
    EXPECT_EQ(CharAt(1, 1, MonochromeSegment), 0x20); // still aimed at colour memory
    ResetConsole();
    PrintAt("C", 1, 1, 0x07);
    EXPECT_EQ(CharAt(1, 1, MonochromeSegment), 'C');
}

} // namespace
} // namespace korvane
