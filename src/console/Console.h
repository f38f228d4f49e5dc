// The scrolling message console: the 25 x 80 cells of the message area, lines written on row 24
// and the whole screen moved up, the bell and the text cursor. Rows leave for the host's output
// through host/ScreenSink.h.
#pragma once

#include "console/Display.h"
#include "host/ScreenSink.h"
#include "support/ByteString.h"

#include <cstdint>
#include <optional>

namespace korvane {

inline constexpr int MessageRow = 24; // every line is written here, then scrolled up

// Writes text into consecutive cells from row and column (1-based) on, in attribute; bytes past
// the end of row 25 have no cell to go to.
void PrintAt(const ByteString& text, int row, int column, int attribute);
// Writes text on row 24 from column 1 in colour, then moves the whole screen up by gap rows:
// rows take their colours along, and the rows left at the bottom keep their colours and lose
// their characters. An empty text only moves the screen.
void EmitLine(const ByteString& text, int gap, int colour);
void Beep();
void HideCursor();
void ShowCursor();

// The cursor's start and end scan lines; bit 5 of the start line hides it.
struct CursorShape {
    std::uint8_t start;
    std::uint8_t end;
};
CursorShape ReadCursorShape();
void SetCursorShape(CursorShape shape);

// A fresh console for a run on the given display: blanks in light grey on black, the cursor a
// line at the bottom of its cell, screen memory not yet located.
void ResetConsole(DisplayKind display = DisplayKind::Vga);

// What the console holds, for tests: a row (1-25), the display facts found by the run's first
// output (none before it), and the bells rung.
const ScreenRow& ScreenRowAt(int row);
std::optional<DisplayFacts> LocatedDisplay();
long BellCount();

} // namespace korvane
