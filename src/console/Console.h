// The scrolling message console: lines written straight into screen memory on row 24, then the
// whole screen moved up; the bell; the text cursor.
#pragma once

#include "support/ByteString.h"

namespace korvane {

void PrintAt(const ByteString& text, int row, int column, int attribute);
void ScrollUp(int top, int left, int bottom, int right, int lines, int page);
// Writes text on row 24 from column 1 in TextColour, then scrolls the screen up by gap rows.
void EmitLine(const ByteString& text, int gap);
void Beep();
void HideCursor();
void ShowCursor();

// Forgets the located screen memory, so the next output locates it anew.
void ResetConsole();

} // namespace korvane
