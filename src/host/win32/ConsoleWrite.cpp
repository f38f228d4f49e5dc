#include "host/win32/ConsoleWrite.h"

#include "host/win32/WideText.h"

#include <string_view>

namespace korvane {

namespace {

constexpr char Escape = '\x1b';
constexpr std::size_t ChunkUnits = 1024;
constexpr WORD Foreground = 0x0F;
constexpr WORD Background = 0xF0;

// Writes the text as UTF-16, until all is written or the console fails (false). Takes no memory,
// so an ending run can use it.
bool WriteConsoleText(HANDLE output, const char* bytes, std::size_t length) {
    wchar_t units[ChunkUnits];
    while (length > 0) {
        std::size_t count = 0;
        const std::size_t taken = WideInto(bytes, length, units, ChunkUnits, count);
        for (const wchar_t* unit = units; count > 0;) {
            DWORD done = 0;
            if (!WriteConsoleW(output, unit, static_cast<DWORD>(count), &done, nullptr) ||
                done == 0) {
                return false;
            }
            unit += done;
            count -= done;
        }
        bytes += taken;
        length -= taken;
    }
    return true;
}

// ECMA-48 numbers its eight colours with red as bit 0 and blue as bit 2; the console's
// attributes have blue as bit 0 and red as bit 2.
WORD ConsoleColour(int ansi) {
    return static_cast<WORD>(((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2));
}

// The colours with their part under mask, the foreground's or the background's, set to part.
WORD With(WORD colours, WORD mask, WORD part) {
    return static_cast<WORD>((colours & ~mask) | part);
}

// The renditions the terminal writes: plain, reverse video, and a foreground and a background
// colour, each normal or bright.
void ApplyRendition(ConsoleWriter& console, int parameter) {
    WORD& colours = console.colours;
    if (parameter == 0) {
        colours = console.plain;
        console.reverse = false;
    } else if (parameter == 7) {
        console.reverse = true;
    } else if (parameter >= 30 && parameter <= 37) {
        colours = With(colours, Foreground, ConsoleColour(parameter - 30));
    } else if (parameter >= 90 && parameter <= 97) {
        colours = With(colours, Foreground, ConsoleColour(parameter - 90) | FOREGROUND_INTENSITY);
    } else if (parameter >= 40 && parameter <= 47) {
        colours = With(colours, Background, static_cast<WORD>(ConsoleColour(parameter - 40) << 4));
    } else if (parameter >= 100 && parameter <= 107) {
        colours =
            With(colours, Background,
                 static_cast<WORD>(ConsoleColour(parameter - 100) << 4 | BACKGROUND_INTENSITY));
    }
}

WORD ShownColours(const ConsoleWriter& console) {
    const WORD colours = console.colours;
    if (!console.reverse) {
        return colours;
    }
    return static_cast<WORD>((colours & ~(Foreground | Background)) | (colours & Foreground) << 4 |
                             (colours & Background) >> 4);
}

void SetCursorShown(const ConsoleWriter& console, bool shown) {
    const CONSOLE_CURSOR_INFO cursor{console.cursorSize, shown ? TRUE : FALSE};
    SetConsoleCursorInfo(console.output, &cursor);
}

// A whole sequence: ESC, "[", parameter bytes, the final byte. False when the console refuses it.
bool Apply(ConsoleWriter& console, const char* sequence, std::size_t length) {
    const bool introduced = length >= 3 && sequence[1] == '[';
    const char final = sequence[length - 1];
    const char* parameters = sequence + 2;
    const std::size_t count = introduced ? length - 3 : 0;
    if (const std::string_view whole(sequence, length);
        whole == "\x1b[?25h" || whole == "\x1b[?25l") {
        SetCursorShown(console, final == 'h');
        return true;
    }
    if (console.takesSequences) {
        return WriteConsoleText(console.output, sequence, length);
    }
    if (!introduced || final != 'm') {
        return true;
    }
    int parameter = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i == count || parameters[i] == ';') {
            ApplyRendition(console, parameter);
            parameter = 0;
        } else if (parameters[i] >= '0' && parameters[i] <= '9' && parameter < 1000) {
            parameter = parameter * 10 + (parameters[i] - '0');
        }
    }
    SetConsoleTextAttribute(console.output, ShownColours(console));
    return true;
}

bool IsFinal(char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Takes bytes of a sequence into the console's record until it ends (then carries it out) or
// the bytes run out; gives how many were taken, and in refused whether the console refused it.
std::size_t TakeSequence(ConsoleWriter& console, const char* bytes, std::size_t length,
                         bool& refused) {
    std::size_t taken = 0;
    while (taken < length) {
        const char byte = bytes[taken++];
        const std::size_t at = console.sequenceLength;
        if (at < sizeof console.sequence) {
            console.sequence[at] = byte;
        }
        ++console.sequenceLength;
        const bool introduced = at == 1 && byte == '[';
        if (at > 0 && !introduced && (at == 1 || IsFinal(byte))) {
            // A sequence too long to be one of the terminal's own is left out.
            refused = console.sequenceLength <= sizeof console.sequence &&
                      !Apply(console, console.sequence, console.sequenceLength);
            console.sequenceLength = 0;
            break;
        }
    }
    return taken;
}

} // namespace

ConsoleWriter StartConsoleWriter(HANDLE output, bool takesSequences, WORD plain, DWORD cursorSize) {
    ConsoleWriter console;
    console.output = output;
    console.takesSequences = takesSequences;
    console.plain = plain;
    console.colours = plain;
    console.cursorSize = cursorSize;
    return console;
}

bool WriteToConsole(ConsoleWriter& console, const char* bytes, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
        if (console.sequenceLength > 0 || bytes[at] == Escape) {
            bool refused = false;
            at += TakeSequence(console, bytes + at, length - at, refused);
            if (refused) {
                return false;
            }
            continue;
        }
        std::size_t text = at;
        while (text < length && bytes[text] != Escape) {
            ++text;
        }
        if (!WriteConsoleText(console.output, bytes + at, text - at)) {
            return false;
        }
        at = text;
    }
    return true;
}

} // namespace korvane
