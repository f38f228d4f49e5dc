#include "host/Terminal.h"

#include "host/Cp437.h"
#include "host/Process.h"
#include "host/ScreenSink.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

constexpr std::uint8_t PlainAttribute = 0x07;
constexpr std::uint8_t ReverseAttribute = 0x70;

// The PC's colour numbers in ANSI's order: black, blue, green, cyan, red, magenta, brown, grey.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char ShowCursorSequence[] = "\x1b[?25h";
constexpr char HideCursorSequence[] = "\x1b[?25l";
// On the way out of an interrupted run: plain colours as well, in case a line was cut short.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h";

enum class Sink { Nowhere, Host, Capture };

// The most one row can take: a glyph and the longest colour change ("\x1b[0;97;107m") for each
// cell, plain colours and a line end at the end.
constexpr std::size_t SequenceAtMost = 11;
constexpr std::size_t RowBytesAtMost = ScreenColumns * (3 + SequenceAtMost) + SequenceAtMost + 1;
// A file or pipe gets the pending bytes once they pass this mark; past it there is room for every
// row that one scroll of the whole screen hands over.
constexpr std::size_t FlushMark = 63 * 1024;
constexpr std::size_t PendingBytes = FlushMark + ScreenRows * RowBytesAtMost;

// A fresh record is the terminal as a run starts: no row handed over yet, the last rows blank,
// the cursor as found.
struct TerminalState {
    Sink sink = Sink::Nowhere;
    HostOutputKind kind{false, false, true, true};
    std::string captured;
    bool firstRow = true; // no row has been handed over yet
    // The rows messages are written on, as last handed; NUL cells are blank, as no row at all.
    std::array<ScreenRow, 2> lastRows{};
    bool cursorHidden = false;
    bool finished = false; // the last rows have been written
    // Bytes not yet handed on. Rows are written into it in place, and its length is set only
    // once their bytes stand there, so whatever ends the run can still write out what it has
    // shown.
    std::array<char, PendingBytes> pending{};
    volatile std::sig_atomic_t pendingLength = 0;
};

TerminalState TheTerminal;

void StartAs(Sink sink, const HostOutputKind& kind) {
    TheTerminal = TerminalState{};
    TheTerminal.sink = sink;
    TheTerminal.kind = kind;
}

void Put(const char* bytes, std::size_t length) {
    TerminalState& s = TheTerminal;
    std::memcpy(s.pending.data() + s.pendingLength, bytes, length);
    s.pendingLength = static_cast<std::sig_atomic_t>(s.pendingLength + static_cast<int>(length));
    ScreenFlush();
}

bool IsBlank(std::uint8_t character) {
    return character == 0x20 || character == 0x00 || character == 0xFF;
}

bool RowIsBlank(const ScreenRow& row) {
    return std::all_of(row.begin(), row.end(),
                       [](const ScreenCell& cell) { return IsBlank(cell.character); });
}

// The attribute whose sequence shows attribute; plain where the output takes no sequences.
// Without colours, text on a lit background stands out in reverse video.
std::uint8_t ShownAs(const HostOutputKind& kind, std::uint8_t attribute) {
    if (!kind.sequences) {
        return PlainAttribute;
    }
    if (kind.colours) {
        return attribute;
    }
    return (attribute & 0x70) != 0 ? ReverseAttribute : PlainAttribute;
}

char* PutNumber(char* out, int number) {
    if (number >= 100) {
        *out++ = static_cast<char>('0' + number / 100);
    }
    *out++ = static_cast<char>('0' + number / 10 % 10);
    *out++ = static_cast<char>('0' + number % 10);
    return out;
}

// One to three bytes: every glyph of the screen lies below U+10000.
char* PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The Select Graphic Rendition sequence that shows attribute.
char* PutSequence(char* out, std::uint8_t attribute) {
    out = std::copy_n("\x1b[0", 3, out);
    if (attribute == ReverseAttribute) {
        out = std::copy_n(";7", 2, out);
    } else if (attribute != PlainAttribute) {
        *out++ = ';';
        out = PutNumber(out, ((attribute & 0x08) ? 90 : 30) + AnsiColour[attribute & 0x07]);
        *out++ = ';';
        out = PutNumber(out, ((attribute & 0x80) ? 100 : 40) + AnsiColour[(attribute >> 4) & 0x07]);
    }
    *out++ = 'm';
    return out;
}

// One row as a line, written into the pending block: its characters alone, or with a colour
// change wherever the colour shown changes. Blanks at its end are left out where they would look
// the same anyway.
void AppendRow(const ScreenRow& row) {
    TerminalState& s = TheTerminal;
    const HostOutputKind kind = s.kind; // a copy, which the bytes written cannot change
    std::size_t length = row.size();
    while (length > 0 && IsBlank(row[length - 1].character) &&
           ShownAs(kind, row[length - 1].attribute) == PlainAttribute) {
        --length;
    }
    char* const start = s.pending.data();
    char* out = start + s.pendingLength;
    std::uint8_t current = PlainAttribute;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t shown = ShownAs(kind, row[i].attribute);
        if (shown != current) {
            current = shown;
            out = PutSequence(out, current);
        }
        if (kind.utf8) {
            out = PutUtf8(out, Cp437Unicode(row[i].character));
        } else {
            *out++ = Cp437Ascii(row[i].character);
        }
    }
    if (current != PlainAttribute) {
        out = PutSequence(out, PlainAttribute);
    }
    *out++ = '\n';
    s.pendingLength = static_cast<std::sig_atomic_t>(out - start);
}

// The last rows handed over, as far as they hold something, at the end of a run.
void EmitLastRows() {
    TerminalState& s = TheTerminal;
    const std::size_t rows = !RowIsBlank(s.lastRows[1]) ? 2 : !RowIsBlank(s.lastRows[0]) ? 1 : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        ScreenRowDone(s.lastRows[i]);
    }
    s.finished = true;
}

void WriteOut(const char* text, std::size_t length) {
    const TerminalState& s = TheTerminal;
    if (s.sink == Sink::Host && s.cursorHidden && s.kind.sequences) {
        HostConsoleWrite(text, length);
    }
}

} // namespace

void TerminalStart() {
    StartAs(Sink::Host, HostConsoleStart());
}

// The first row handed over is the one the terminal's cursor stood on when the run began, a
// line the terminal already shows (under the command the user typed): while it holds nothing of
// ours it is not written again.
void ScreenRowDone(const ScreenRow& row) {
    if (!std::exchange(TheTerminal.firstRow, false) || !RowIsBlank(row)) {
        AppendRow(row);
    }
}

void ScreenLastRows(const ScreenRow& messageRow, const ScreenRow& bottomRow) {
    TheTerminal.lastRows = {messageRow, bottomRow};
}

// A terminal gets every piece at once, so it keeps up with the run; a file or pipe gets large
// blocks, and the rest once the last rows are written.
void ScreenFlush() {
    TerminalState& s = TheTerminal;
    const auto length = static_cast<std::size_t>(s.pendingLength);
    if (s.sink == Sink::Capture) {
        s.captured.append(s.pending.data(), length);
    } else if (s.sink == Sink::Host) {
        if (!s.finished && !s.kind.terminal && length <= FlushMark) {
            return;
        }
        HostConsoleWrite(s.pending.data(), length);
    }
    s.pendingLength = 0;
}

void TerminalFinish() {
    HoldEndings();
    EmitLastRows();
    if (TheTerminal.cursorHidden) {
        ScreenCursorShown(true);
    }
    ScreenFlush();
    ReleaseEndings();
}

void TerminalEndRun() {
    TerminalState& s = TheTerminal;
    if (!s.finished) {
        EmitLastRows();
    }
    if (s.cursorHidden && s.kind.sequences) {
        s.cursorHidden = false;
        Put(RestoreSequence, sizeof RestoreSequence - 1);
    }
    ScreenFlush();
}

void TerminalStopping() {
    WriteOut(RestoreSequence, sizeof RestoreSequence - 1);
}

void TerminalGoingOn() {
    WriteOut(HideCursorSequence, sizeof HideCursorSequence - 1);
}

void ScreenCursorShown(bool visible) {
    TerminalState& s = TheTerminal;
    if (visible != s.cursorHidden) {
        return;
    }
    HoldEndings();
    s.cursorHidden = !visible;
    if (s.kind.sequences) {
        const char* sequence = visible ? ShowCursorSequence : HideCursorSequence;
        Put(sequence, std::strlen(sequence));
    }
    ReleaseEndings();
}

void ScreenBell() {
    if (TheTerminal.kind.terminal) {
        HoldEndings();
        Put("\a", 1);
        ReleaseEndings();
    }
}

void TerminalCaptureOutput(bool asTerminal) {
    TerminalCaptureOutput(HostOutputKind{asTerminal, asTerminal, true, true});
}

void TerminalCaptureOutput(const HostOutputKind& kind) {
    StartAs(Sink::Capture, kind);
}

std::string TerminalCapturedText() {
    return TheTerminal.captured;
}

void ResetTerminal() {
    TheTerminal = TerminalState{};
}

} // namespace korvane
