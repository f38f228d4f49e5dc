#include "host/Terminal.h"

#include "host/Cp437.h"
#include "host/Process.h"
#include "host/ScreenSink.h"

#include <array>
#include <csignal>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

constexpr std::uint8_t PlainAttribute = 0x07;
constexpr std::uint8_t ReverseAttribute = 0x70;

// A Select Graphic Rendition sequence.
struct Sgr {
    char text[12];
    std::uint8_t length;
};

// The PC's colour numbers in ANSI's order: black, blue, green, cyan, red, magenta, brown, grey.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr void AppendNumber(Sgr& sgr, int number) {
    if (number >= 100) {
        sgr.text[sgr.length++] = static_cast<char>('0' + number / 100);
    }
    sgr.text[sgr.length++] = static_cast<char>('0' + number / 10 % 10);
    sgr.text[sgr.length++] = static_cast<char>('0' + number % 10);
}

constexpr Sgr SequenceFor(std::uint8_t attribute) {
    Sgr sgr{{'\x1b', '[', '0'}, 3};
    if (attribute == ReverseAttribute) {
        sgr.text[sgr.length++] = ';';
        sgr.text[sgr.length++] = '7';
    } else if (attribute != PlainAttribute) {
        sgr.text[sgr.length++] = ';';
        AppendNumber(sgr, ((attribute & 0x08) ? 90 : 30) + AnsiColour[attribute & 0x07]);
        sgr.text[sgr.length++] = ';';
        AppendNumber(sgr, ((attribute & 0x80) ? 100 : 40) + AnsiColour[(attribute >> 4) & 0x07]);
    }
    sgr.text[sgr.length++] = 'm';
    return sgr;
}

constexpr std::array<Sgr, 256> MakeSequences() {
    std::array<Sgr, 256> sequences{};
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        sequences[i] = SequenceFor(static_cast<std::uint8_t>(i));
    }
    return sequences;
}

constexpr std::array<Sgr, 256> Sequences = MakeSequences();

constexpr char ShowCursorSequence[] = "\x1b[?25h";
constexpr char HideCursorSequence[] = "\x1b[?25l";
// On the way out of an interrupted run: plain colours as well, in case a line was cut short.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h";

enum class Sink { Nowhere, Host, Capture };

// The most one row can take: a glyph and a colour change for each cell, plain colours and a
// line end at the end, and room to store whole glyphs and sequences.
constexpr std::size_t RowBytesAtMost =
    ScreenColumns * (sizeof(Cp437Glyph) + sizeof(Sgr::text)) + sizeof(Sgr::text) + 1;
constexpr std::size_t PendingBytes = 64 * 1024;
// A file or pipe gets the block once fewer bytes than one row are left.
constexpr std::size_t FlushMark = PendingBytes - RowBytesAtMost;

struct TerminalState {
    Sink sink = Sink::Nowhere;
    HostOutputKind kind{};
    // For each attribute, the attribute whose sequence shows it; plain where none is sent.
    std::array<std::uint8_t, 256> shownAs{};
    const Cp437Glyph* glyphs = Cp437Utf8Glyphs().data();
    std::string captured;
    bool firstRow = true;                // no row has been handed over yet
    std::array<ScreenRow, 2> lastRows{}; // the rows messages are written on, as last handed
    bool cursorHidden = false;
    bool finished = false; // the last rows have been written
    // Bytes not yet handed on. Rows are written into it in place, and its length is set only
    // once their bytes stand there, so whatever ends the run can still write out what it has
    // shown.
    std::array<char, PendingBytes> pending{};
    volatile std::sig_atomic_t pendingLength = 0;
};

void PresentAs(TerminalState& s, const HostOutputKind& kind) {
    s.kind = kind;
    s.glyphs = (kind.utf8 ? Cp437Utf8Glyphs() : Cp437AsciiGlyphs()).data();
    for (std::size_t attribute = 0; attribute < s.shownAs.size(); ++attribute) {
        const auto own = static_cast<std::uint8_t>(attribute);
        // Without colours, text on a lit background stands out in reverse video.
        const std::uint8_t reverse = (own & 0x70) != 0 ? ReverseAttribute : PlainAttribute;
        s.shownAs[attribute] = !kind.sequences ? PlainAttribute : kind.colours ? own : reverse;
    }
}

// As at the start of a run: no row handed over yet, the last rows blank, the cursor as found.
void Afresh(TerminalState& s) {
    s.firstRow = true;
    for (ScreenRow& row : s.lastRows) {
        row.fill(ScreenCell{0x20, PlainAttribute});
    }
    s.cursorHidden = false;
    s.finished = false;
}

TerminalState Initial() {
    TerminalState initial;
    PresentAs(initial, HostOutputKind{false, false, true, true});
    Afresh(initial);
    return initial;
}

// Made with the program: every row written looks at it.
TerminalState TheTerminal = Initial();

TerminalState& State() {
    return TheTerminal;
}

void WritePending() {
    TerminalState& s = State();
    HostConsoleWrite(s.pending.data(), static_cast<std::size_t>(s.pendingLength));
    s.pendingLength = 0;
}

// A terminal gets every piece at once, so it keeps up with the run; a file or pipe gets large
// blocks.
void Deliver() {
    TerminalState& s = State();
    switch (s.sink) {
    case Sink::Capture:
        s.captured.append(s.pending.data(), static_cast<std::size_t>(s.pendingLength));
        s.pendingLength = 0;
        break;
    case Sink::Host:
        if (s.kind.terminal || static_cast<std::size_t>(s.pendingLength) > FlushMark) {
            WritePending();
        }
        break;
    case Sink::Nowhere:
        s.pendingLength = 0;
        break;
    }
}

void Put(const char* bytes, std::size_t length) {
    TerminalState& s = State();
    std::memcpy(s.pending.data() + s.pendingLength, bytes, length);
    s.pendingLength = static_cast<std::sig_atomic_t>(s.pendingLength + static_cast<int>(length));
    Deliver();
}

bool IsBlank(std::uint8_t character) {
    return character == 0x20 || character == 0x00 || character == 0xFF;
}

bool RowIsBlank(const ScreenRow& row) {
    for (const ScreenCell& cell : row) {
        if (!IsBlank(cell.character)) {
            return false;
        }
    }
    return true;
}

char* PutSequence(char* out, std::uint8_t attribute) {
    const Sgr& sgr = Sequences[attribute];
    std::memcpy(out, sgr.text, sizeof sgr.text);
    return out + sgr.length;
}

// The cells of a row up to its last one that shows: blanks at its end are left out where they
// would look the same anyway.
std::size_t ShownLength(const ScreenRow& row) {
    const TerminalState& s = State();
    std::size_t last = row.size();
    while (last > 0 && IsBlank(row[last - 1].character) &&
           s.shownAs[row[last - 1].attribute] == PlainAttribute) {
        --last;
    }
    return last;
}

char* PutGlyph(char* out, const Cp437Glyph& glyph) {
    std::memcpy(out, &glyph, sizeof glyph); // one word; its last byte is written over
    return out + glyph.length;
}

// One row as a line, written into the pending block: its characters alone, or with a colour
// change wherever the colour shown changes.
void PutRow(const ScreenRow& row) {
    TerminalState& s = State();
    const std::size_t length = ShownLength(row);
    char* const start = s.pending.data();
    char* out = start + s.pendingLength;
    std::uint8_t current = PlainAttribute;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t shown = s.shownAs[row[i].attribute];
        if (shown != current) {
            current = shown;
            out = PutSequence(out, current);
        }
        out = PutGlyph(out, s.glyphs[row[i].character]);
    }
    if (current != PlainAttribute) {
        out = PutSequence(out, PlainAttribute);
    }
    *out++ = '\n';
    s.pendingLength = static_cast<std::sig_atomic_t>(out - start);
    Deliver();
}

// The last rows handed over, as far as they hold something, at the end of a run.
void EmitLastRows() {
    TerminalState& s = State();
    const std::size_t rows = !RowIsBlank(s.lastRows[1]) ? 2 : !RowIsBlank(s.lastRows[0]) ? 1 : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        ScreenRowDone(s.lastRows[i]);
    }
    s.finished = true;
}

void WriteOut(const char* text, std::size_t length) {
    const TerminalState& s = State();
    if (s.sink == Sink::Host && s.cursorHidden && s.kind.sequences) {
        HostConsoleWrite(text, length);
    }
}

} // namespace

void TerminalStart() {
    const HostOutputKind kind = HostConsoleStart();
    TerminalState& s = State();
    s.sink = Sink::Host;
    PresentAs(s, kind);
    Afresh(s);
}

// The first row handed over is the one the terminal's cursor stood on when the run began, a
// line the terminal already shows (under the command the user typed): while it holds nothing of
// ours it is not written again.
void ScreenRowDone(const ScreenRow& row) {
    HoldEndings();
    if (!std::exchange(State().firstRow, false) || !RowIsBlank(row)) {
        PutRow(row);
    }
    ReleaseEndings();
}

void ScreenLastRows(const ScreenRow& messageRow, const ScreenRow& bottomRow) {
    HoldEndings();
    State().lastRows = {messageRow, bottomRow};
    ReleaseEndings();
}

void TerminalFinish() {
    HoldEndings();
    EmitLastRows();
    if (State().cursorHidden) {
        ScreenCursorShown(true);
    }
    if (State().sink == Sink::Host) {
        WritePending();
    }
    ReleaseEndings();
}

void TerminalEndRun() {
    TerminalState& s = State();
    if (!s.finished) {
        EmitLastRows();
    }
    if (s.cursorHidden && s.kind.sequences) {
        s.cursorHidden = false;
        Put(RestoreSequence, sizeof RestoreSequence - 1);
    }
    if (s.sink == Sink::Host) {
        WritePending();
    }
}

void TerminalStopping() {
    WriteOut(RestoreSequence, sizeof RestoreSequence - 1);
}

void TerminalGoingOn() {
    WriteOut(HideCursorSequence, sizeof HideCursorSequence - 1);
}

void ScreenCursorShown(bool visible) {
    TerminalState& s = State();
    if (visible != s.cursorHidden) {
        return;
    }
    HoldEndings();
    s.cursorHidden = !visible;
    if (s.kind.sequences) {
        if (visible) {
            Put(ShowCursorSequence, sizeof ShowCursorSequence - 1);
        } else {
            Put(HideCursorSequence, sizeof HideCursorSequence - 1);
        }
    }
    ReleaseEndings();
}

void ScreenBell() {
    if (State().kind.terminal) {
        HoldEndings();
        Put("\a", 1);
        ReleaseEndings();
    }
}

void TerminalCaptureOutput(bool asTerminal) {
    TerminalCaptureOutput(HostOutputKind{asTerminal, asTerminal, true, true});
}

void TerminalCaptureOutput(const HostOutputKind& kind) {
    TerminalState& s = State();
    s.sink = Sink::Capture;
    PresentAs(s, kind);
    s.pendingLength = 0;
    s.captured.clear();
    Afresh(s);
}

std::string TerminalCapturedText() {
    return State().captured;
}

void ResetTerminal() {
    State() = Initial();
}

} // namespace korvane
