#include "platform/Terminal.h"

#include "platform/Cp437.h"
#include "platform/Process.h"
#include "platform/Video.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csignal>
#include <cstring>

namespace korvane {

namespace {

constexpr int ScreenColumns = 80;
constexpr int LastRow = 25;
constexpr int MessageRow = 24; // nothing is ever written above it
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

struct TerminalState {
    Sink sink = Sink::Nowhere;
    HostOutputKind kind{};
    // For each attribute, the attribute whose sequence shows it; plain where none is sent.
    std::array<std::uint8_t, 256> shownAs{};
    const Cp437Glyph* glyphs = Cp437Utf8Glyphs().data();
    bool asciiAsItself = true; // the glyphs show printable ASCII (20h to 7Eh) as itself
    std::string captured;
    long startScrolled = 0; // rows the screen of the run's start has moved up
    bool cursorHidden = false;
    bool finished = false; // rows 24 and 25 have been written
};

void PresentAs(TerminalState& s, const HostOutputKind& kind) {
    s.kind = kind;
    s.glyphs = (kind.utf8 ? Cp437Utf8Glyphs() : Cp437AsciiGlyphs()).data();
    s.asciiAsItself = true;
    for (int c = 0x20; c < 0x7F; ++c) {
        s.asciiAsItself = s.asciiAsItself && s.glyphs[c].length == 1 && s.glyphs[c].bytes[0] == c;
    }
    for (std::size_t attribute = 0; attribute < s.shownAs.size(); ++attribute) {
        const auto own = static_cast<std::uint8_t>(attribute);
        // Without colours, text on a lit background stands out in reverse video.
        const std::uint8_t reverse = (own & 0x70) != 0 ? ReverseAttribute : PlainAttribute;
        s.shownAs[attribute] = !kind.sequences ? PlainAttribute : kind.colours ? own : reverse;
    }
}

TerminalState Initial() {
    TerminalState initial;
    PresentAs(initial, HostOutputKind{false, false, true, true});
    return initial;
}

// Made with the program: every row written looks at it.
TerminalState TheTerminal = Initial();

TerminalState& State() {
    return TheTerminal;
}

// Bytes not yet handed on. Rows are written into it in place, and its length is set only once
// their bytes stand there, so whatever ends the run can still write out what it has shown.
constexpr std::size_t PendingBytes = 64 * 1024;
// The most one row can take: a glyph and a colour change for each cell, plain colours and a
// line end at the end, and room to store whole glyphs and sequences.
constexpr std::size_t RowBytesAtMost =
    ScreenColumns * (sizeof(Cp437Glyph) + sizeof(Sgr::text)) + sizeof(Sgr::text) + 1;
// A file or pipe gets the block once fewer bytes than one row are left.
constexpr std::size_t FlushMark = PendingBytes - RowBytesAtMost;
char Pending[PendingBytes];
volatile std::sig_atomic_t PendingLength = 0;

void WritePending() {
    HostConsoleWrite(Pending, static_cast<std::size_t>(PendingLength));
    PendingLength = 0;
}

// A terminal gets every piece at once, so it keeps up with the run; a file or pipe gets large
// blocks.
void Deliver() {
    TerminalState& s = State();
    switch (s.sink) {
    case Sink::Capture:
        s.captured.append(Pending, static_cast<std::size_t>(PendingLength));
        PendingLength = 0;
        break;
    case Sink::Host:
        if (s.kind.terminal || static_cast<std::size_t>(PendingLength) > FlushMark) {
            WritePending();
        }
        break;
    case Sink::Nowhere:
        PendingLength = 0;
        break;
    }
}

void Put(const char* bytes, std::size_t length) {
    std::memcpy(Pending + PendingLength, bytes, length);
    PendingLength = static_cast<std::sig_atomic_t>(PendingLength + static_cast<int>(length));
    Deliver();
}

bool IsBlank(std::uint8_t character) {
    return character == 0x20 || character == 0x00 || character == 0xFF;
}

bool RowIsBlank(int row) {
    const std::uint8_t* cells = ShownScreenRow(row);
    for (int column = 0; column < ScreenColumns; ++column) {
        if (!IsBlank(cells[2 * column])) {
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
// would look the same anyway. Four plain blanks at a time where the host keeps a word's low byte
// first.
int ShownLength(const std::uint8_t* cells, bool sequences) {
    const TerminalState& s = State();
    int last = ScreenColumns;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t mask = sequences ? ~std::uint64_t{0} : 0x00FF00FF00FF00FFull;
        const std::uint64_t blanks = 0x0720072007200720ull & mask;
        std::uint64_t word = 0;
        while (last >= 4 &&
               (std::memcpy(&word, cells + 2 * last - 8, sizeof word), (word & mask) == blanks)) {
            last -= 4;
        }
    }
    while (last > 0 && IsBlank(cells[2 * last - 2]) &&
           s.shownAs[cells[2 * last - 1]] == PlainAttribute) {
        --last;
    }
    return last;
}

char* PutGlyph(char* out, const Cp437Glyph& glyph) {
    std::memcpy(out, &glyph, sizeof glyph); // one word; its last byte is written over
    return out + glyph.length;
}

// The characters of eight cells, where all of them are printable ASCII (20h to 7Eh), which the
// glyphs show as itself; false when any is not. Where the host keeps a word's low byte first,
// each half of them is a word of four cells, and a lane's top bit tells whether its character
// reaches 20h, then whether it reaches 7Fh.
bool PlainEight(const std::uint8_t* cells, std::uint64_t& characters) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    constexpr std::uint64_t Lanes = 0x00FF00FF00FF00FFull;
    constexpr std::uint64_t Tops = 0x8000800080008000ull;
    constexpr std::uint64_t To20 = 0x7FE07FE07FE07FE0ull;
    constexpr std::uint64_t To7F = 0x7F817F817F817F81ull;
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, cells, sizeof low);
    std::memcpy(&high, cells + 8, sizeof high);
    low &= Lanes;
    high &= Lanes;
    if (((low + To20) & (high + To20) & Tops) != Tops || (((low + To7F) | (high + To7F)) & Tops)) {
        return false;
    }
    auto pack = [](std::uint64_t lanes) {
        lanes = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFull;
        return (lanes | lanes >> 16) & 0xFFFFFFFFull;
    };
    characters = pack(low) | pack(high) << 32;
    return true;
}

// One row as a line, written into the pending block. Without sequences, plain text goes eight
// cells at a time.
void PutRow(int row) {
    const TerminalState& s = State();
    const std::uint8_t* cells = ShownScreenRow(row);
    const std::uint8_t* const end = cells + 2 * ShownLength(cells, s.kind.sequences);
    const Cp437Glyph* const glyphs = s.glyphs;
    char* out = Pending + PendingLength;
    if (!s.kind.sequences) {
        const std::uint8_t* cell = cells;
        std::uint64_t characters = 0;
        while (s.asciiAsItself && end - cell >= 16 && PlainEight(cell, characters)) {
            std::memcpy(out, &characters, sizeof characters);
            out += 8;
            cell += 16;
        }
        for (; cell < end; cell += 2) {
            out = PutGlyph(out, glyphs[cell[0]]);
        }
    } else {
        std::uint8_t current = PlainAttribute;
        for (const std::uint8_t* cell = cells; cell < end; cell += 2) {
            const std::uint8_t shown = s.shownAs[cell[1]];
            if (shown != current) {
                current = shown;
                out = PutSequence(out, current);
            }
            out = PutGlyph(out, glyphs[cell[0]]);
        }
        if (current != PlainAttribute) {
            out = PutSequence(out, PlainAttribute);
        }
    }
    *out++ = '\n';
    PendingLength = static_cast<std::sig_atomic_t>(out - Pending);
    Deliver();
}

// Row 24 of the screen the run started with stands for the line the terminal already shows
// (the command the user typed); while it holds nothing of ours it is not written again.
void EmitRow(int row, long startRow) {
    if (startRow == MessageRow && RowIsBlank(row)) {
        return;
    }
    PutRow(row);
}

// Rows 24 and 25, as far as they hold something, at the end of a run.
void EmitLastRows() {
    TerminalState& s = State();
    const int last = !RowIsBlank(LastRow) ? LastRow : !RowIsBlank(MessageRow) ? MessageRow : 0;
    for (int row = MessageRow; row <= last; ++row) {
        EmitRow(row, row + s.startScrolled);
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
}

void TerminalScreenScrolled(int lines) {
    HoldEndings();
    TerminalState& s = State();
    // Rows 24 - lines to 23 came up out of row 24 or 25 and can no longer change.
    for (int row = std::max(1, MessageRow - lines); row < MessageRow; ++row) {
        EmitRow(row, row + lines + s.startScrolled);
    }
    s.startScrolled = std::min(s.startScrolled + lines, long{LastRow} + 1);
    ReleaseEndings();
}

void TerminalFinish() {
    HoldEndings();
    EmitLastRows();
    if (State().cursorHidden) {
        TerminalCursorVisible(true);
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

void TerminalCursorVisible(bool visible) {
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

void TerminalBell() {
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
    PendingLength = 0;
    s.captured.clear();
    ResetTerminal();
}

std::string TerminalCapturedText() {
    return State().captured;
}

void ResetTerminal() {
    TerminalState& s = State();
    s.startScrolled = 0;
    s.cursorHidden = false;
    s.finished = false;
}

} // namespace korvane
