// Terminal output written to a Windows console: UTF-8 text with "\n" line ends, and the ECMA-48
// sequences of colour and cursor that go with it. A console that takes virtual-terminal
// sequences gets the colours as they stand; one that takes none (an older console, or one that
// refuses the mode) gets their effect through its own attribute calls instead. The cursor is
// always shown and hidden through the console's own call, which every console honours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace korvane {

// A console being written, and what its sequences have set so far.
struct ConsoleWriter {
    HANDLE output = INVALID_HANDLE_VALUE;
    bool takesSequences = false;
    WORD plain = 0x07;   // the console's own colours as found: plain text is shown in them
    WORD colours = 0x07; // the colours set by the sequences so far
    bool reverse = false;
    DWORD cursorSize = 25; // the cursor's height in percent of a cell, as found
    char sequence[16]{};   // a sequence begun at the end of one write, ended by the next
    std::uint8_t sequenceLength = 0;
};

ConsoleWriter StartConsoleWriter(HANDLE output, bool takesSequences, WORD plain, DWORD cursorSize);

// Writes terminal output to the console: the text with WriteConsoleW; "Select Graphic
// Rendition" as it stands, or else as SetConsoleTextAttribute (reverse video is the console's
// own colours turned round); the cursor shown or hidden with SetConsoleCursorInfo. Any other
// sequence goes only to a console that takes sequences. False when the console refuses the
// text.
bool WriteToConsole(ConsoleWriter& console, const char* bytes, std::size_t length);

} // namespace korvane
