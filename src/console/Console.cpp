#include "console/Console.h"

#include "host/Process.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t PlainAttribute = 0x07;
constexpr std::uint16_t ShownPageStart = 0; // nothing in the program shows another page

struct ConsoleState {
    DisplayKind display = DisplayKind::Vga;
    std::optional<DisplayFacts> located; // found once per run, by its first output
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

const DisplayFacts& Located() {
    if (!Console.located) {
        Console.located = FactsOf(Console.display);
    }
    return *Console.located;
}

ScreenRow& Row(int row) {
    return Console.rows[static_cast<std::size_t>(row - 1)];
}

void HandLastRows() {
    ScreenLastRows(Row(MessageRow), Row(ScreenRows));
}

} // namespace

// Bytes beyond the end of row 25 have no cell of the message area to go to.
void PrintAt(const ByteString& text, int row, int column, int attribute) {
    Located();
    const long first = long{row - 1} * ScreenColumns + (column - 1);
    const long count =
        std::min(static_cast<long>(text.size()), long{ScreenRows} * ScreenColumns - first);
    if (count <= 0) {
        return;
    }
    HoldEndings(); // a run ended from outside shows no line half written
    for (long i = std::max(0L, -first); i < count; ++i) {
        const long cell = first + i;
        Console.rows[static_cast<std::size_t>(cell / ScreenColumns)]
                    [static_cast<std::size_t>(cell % ScreenColumns)] =
            ScreenCell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                       static_cast<std::uint8_t>(attribute)};
    }
    HandLastRows();
    ReleaseEndings();
}

namespace {

// Rows top + lines .. bottom of the window move up by lines rows, colours and all; the last
// lines rows keep their colours and lose their characters.
void MoveWindow(int top, int left, int bottom, int right, int lines) {
    for (int row = top; row <= bottom - lines; ++row) {
        const ScreenRow& from = Row(row + lines);
        std::copy(from.begin() + (left - 1), from.begin() + right, Row(row).begin() + (left - 1));
    }
    for (int row = bottom - lines + 1; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            Row(row)[static_cast<std::size_t>(column - 1)].character = Blank;
        }
    }
}

} // namespace

void ScrollUp(int top, int left, int bottom, int right, int lines, int page) {
    const std::uint32_t pageLength = Located().pageLength;
    const int pageNumber = (page & 0xFF) == 0xFF ? 0 : (page & 0xFF);
    if (pageNumber * pageLength != ShownPageStart) {
        return; // the console keeps the cells of the page shown only
    }
    top = std::max(top, 1);
    left = std::max(left, 1);
    bottom = std::min(bottom, ScreenRows);
    right = std::min(right, ScreenColumns);
    if (bottom < top || right < left) {
        return;
    }
    lines = std::clamp(lines, 0, bottom - top + 1); // more than the window holds blanks it
    HoldEndings(); // a run ended from outside sees the screen before the move or after it
    MoveWindow(top, left, bottom, right, lines);
    const bool wholeScreen =
        top == 1 && left == 1 && bottom == ScreenRows && right == ScreenColumns;
    // After a move of the whole screen, the rows that came up out of rows 24 and 25 are done.
    for (int row = std::max(1, MessageRow - lines); wholeScreen && row < MessageRow; ++row) {
        ScreenRowDone(Row(row));
    }
    HandLastRows();
    ReleaseEndings();
}

void EmitLine(const ByteString& text, int gap, int colour) {
    PrintAt(text, MessageRow, 1, colour);
    ScrollUp(1, 1, ScreenRows, ScreenColumns, gap, PageShown);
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
    ScreenCursorShown((shape.start & 0x20) == 0);
}

void Beep() {
    ++Console.bells;
    ScreenBell();
}

long BellCount() {
    return Console.bells;
}

} // namespace korvane
