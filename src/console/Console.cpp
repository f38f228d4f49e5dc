#include "console/Console.h"

#include "host/Process.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t PlainAttribute = 0x07;
constexpr std::uint8_t CursorOff = 0x20; // in the start line
constexpr std::uint8_t StartLineBits = 0x1F;
constexpr long ScreenCells = long{ScreenRows} * ScreenColumns;

struct ConsoleState {
    DisplayKind display = DisplayKind::Vga;
    std::optional<DisplayFacts> located; // found by the run's first output
    std::array<ScreenRow, ScreenRows> rows;
    CursorShape cursor{6, 7};
    long bells = 0;
};

ConsoleState Fresh(DisplayKind display) {
    ConsoleState s;
    s.display = display;
    for (ScreenRow& row : s.rows) {
        row.fill(ScreenCell{Blank, PlainAttribute});
    }
    return s;
}

ConsoleState Console = Fresh(DisplayKind::Vga);

ScreenRow& Row(int row) {
    return Console.rows[static_cast<std::size_t>(row - 1)];
}

// The cell that many cells from the top left corner, row after row.
ScreenCell& Cell(long cell) {
    return Console.rows[static_cast<std::size_t>(cell / ScreenColumns)]
                       [static_cast<std::size_t>(cell % ScreenColumns)];
}

void SetCursorStart(std::uint8_t start) {
    SetCursorShape({start, Console.cursor.end});
}

} // namespace

// The cells of text from row and column on, row after row, as far as row 25 reaches.
void PrintAt(const ByteString& text, int row, int column, int attribute) {
    HoldEndings(); // a run ended from outside shows no line half written
    if (!Console.located) {
        Console.located = FactsOf(Console.display);
    }
    const long first = long{row - 1} * ScreenColumns + (column - 1);
    const long end = std::min(first + static_cast<long>(text.size()), ScreenCells);
    for (long cell = std::max(first, 0L); cell < end; ++cell) {
        Cell(cell) =
            ScreenCell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(cell - first)]),
                       static_cast<std::uint8_t>(attribute)};
    }
    ScreenLastRows(Row(MessageRow), Row(ScreenRows));
    ReleaseEndings();
}

void EmitLine(const ByteString& text, int gap, int colour) {
    HoldEndings(); // a run ended from outside sees the screen before the line or after it
    PrintAt(text, MessageRow, 1, colour);
    const int lines = std::clamp(gap, 0, ScreenRows);
    std::copy(Console.rows.begin() + lines, Console.rows.end(), Console.rows.begin());
    for (int row = ScreenRows - lines + 1; row <= ScreenRows; ++row) {
        for (ScreenCell& cell : Row(row)) {
            cell.character = Blank;
        }
    }
    // The rows that came up out of rows 24 and 25 are done.
    for (int row = std::max(1, MessageRow - lines); row < MessageRow; ++row) {
        ScreenRowDone(Row(row));
    }
    ScreenLastRows(Row(MessageRow), Row(ScreenRows));
    ScreenFlush();
    ReleaseEndings();
}

// Both read the shape afresh: nothing is kept between the two.
void HideCursor() {
    SetCursorStart(static_cast<std::uint8_t>(ReadCursorShape().start | CursorOff));
}

void ShowCursor() {
    SetCursorStart(static_cast<std::uint8_t>(ReadCursorShape().start & StartLineBits));
}

void ResetConsole(DisplayKind display) {
    Console = Fresh(display);
}

const ScreenRow& ScreenRowAt(int row) {
    return Row(row);
}

std::optional<DisplayFacts> LocatedDisplay() {
    return Console.located;
}

CursorShape ReadCursorShape() {
    return Console.cursor;
}

void SetCursorShape(CursorShape shape) {
    Console.cursor = shape;
    ScreenCursorShown((shape.start & CursorOff) == 0);
}

void Beep() {
    ++Console.bells;
    ScreenBell();
}

long BellCount() {
    return Console.bells;
}

} // namespace korvane
