#include "platform/Video.h"

#include "platform/Terminal.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane {

namespace {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr std::uint32_t ScreenBytes = ScreenColumns * ScreenRows * 2; // the cells of one page
constexpr std::uint16_t PageLength = 4096;
constexpr std::uint32_t ColourMemoryBytes = 0x8000;     // eight pages
constexpr std::uint32_t MonochromeMemoryBytes = 0x1000; // one page
constexpr std::uint8_t CursorHiddenBit = 0x20;

struct Display {
    DisplayKind kind = DisplayKind::Vga;
    std::array<std::uint8_t, ColourMemoryBytes> memory{};
    std::uint8_t cursorStart = 6;
    std::uint8_t cursorEnd = 7;
    std::uint8_t shownPage = 0;
    std::uint8_t status = 0; // what the colour status port reads next, before its toggle
    DisplayCounters counters{};
};

// The display at power-on: every cell a blank in light grey on black.
constexpr Display PowerOn(DisplayKind kind) {
    Display d;
    d.kind = kind;
    for (std::uint32_t i = 0; i < ColourMemoryBytes; i += 2) {
        d.memory[i] = 0x20;
        d.memory[i + 1] = 0x07;
    }
    return d;
}

constinit Display TheDisplay = PowerOn(DisplayKind::Vga);

Display& State() {
    return TheDisplay;
}

bool IsMonochrome() {
    return State().kind == DisplayKind::Monochrome;
}

std::uint16_t TextSegment() {
    return IsMonochrome() ? MonochromeSegment : ColourSegment;
}

std::uint32_t MemoryBytes() {
    return IsMonochrome() ? MonochromeMemoryBytes : ColourMemoryBytes;
}

// The index into screen memory of segment:offset, or -1 when it is not one of a page's cells.
std::int64_t CellByteIndex(std::uint16_t segment, std::uint32_t offset) {
    const std::int64_t linear =
        (std::int64_t{segment} << 4) + offset - (std::int64_t{TextSegment()} << 4);
    if (linear < 0 || linear >= std::int64_t{MemoryBytes()}) {
        return -1;
    }
    if (linear % PageLength >= ScreenBytes) {
        return -1;
    }
    return linear;
}

} // namespace

void ResetDisplay(DisplayKind kind) {
    State() = PowerOn(kind);
    ResetTerminal();
}

std::uint8_t BiosDataByte(std::uint16_t offset) {
    const Display& d = State();
    switch (offset) {
    case 0x49: // current mode
        return IsMonochrome() ? 0x07 : 0x03;
    case 0x4A: // columns
        return ScreenColumns;
    case BiosPageLengthOffset:
        return PageLength & 0xFF;
    case BiosPageLengthOffset + 1:
        return PageLength >> 8;
    case 0x4E: // start of the page shown
        return (d.shownPage * PageLength) & 0xFF;
    case 0x4F:
        return static_cast<std::uint8_t>((d.shownPage * PageLength) >> 8);
    case 0x60: // cursor end line
        return d.cursorEnd;
    case 0x61: // cursor start line
        return d.cursorStart;
    case 0x62:
        return d.shownPage;
    case BiosCrtControllerOffset:
        return IsMonochrome() ? 0xB4 : 0xD4;
    case BiosCrtControllerOffset + 1:
        return 0x03;
    case 0x84: // rows less one, kept by EGA and later
        return d.kind == DisplayKind::Vga ? ScreenRows - 1 : 0;
    default:
        return 0;
    }
}

std::uint16_t BiosDataWord(std::uint16_t offset) {
    return static_cast<std::uint16_t>(BiosDataByte(offset) |
                                      (BiosDataByte(static_cast<std::uint16_t>(offset + 1)) << 8));
}

VideoModeReport BiosVideoMode() {
    Display& d = State();
    ++d.counters.videoModeQueries;
    return VideoModeReport{BiosDataByte(0x49), ScreenColumns, d.shownPage};
}

void BiosCursorShape(std::uint8_t, std::uint8_t& start, std::uint8_t& end) {
    start = State().cursorStart;
    end = State().cursorEnd;
}

void BiosSetCursorShape(std::uint8_t, std::uint8_t start, std::uint8_t end) {
    Display& d = State();
    d.cursorStart = start;
    d.cursorEnd = end;
    TerminalCursorVisible((start & CursorHiddenBit) == 0);
}

// The stand-in has only the speaker: other characters would go to the cursor, which the
// program never uses.
void BiosTeletype(std::uint8_t character) {
    if (character == 0x07) {
        ++State().counters.bells;
        TerminalBell();
    }
}

bool BiosDisplayCombination() {
    return State().kind != DisplayKind::FirstColour;
}

bool BiosEgaInformation() {
    return State().kind != DisplayKind::FirstColour;
}

// Bit 0 of the colour status port alternates with every read, so a wait for either edge of a
// retrace always ends.
std::uint8_t PortRead(std::uint16_t port) {
    Display& d = State();
    if (port != ColourStatusPort || IsMonochrome()) {
        return 0xFF;
    }
    ++d.counters.statusPortReads;
    d.status ^= 0x01;
    return d.status;
}

void InterruptsOff() {
    ++State().counters.interruptHolds;
}

void InterruptsOn() {}

std::uint8_t VideoPeek(std::uint16_t segment, std::uint32_t offset) {
    const std::int64_t index = CellByteIndex(segment, offset);
    return index < 0 ? 0 : State().memory[static_cast<std::size_t>(index)];
}

void VideoPoke(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    const std::int64_t index = CellByteIndex(segment, offset);
    if (index >= 0) {
        State().memory[static_cast<std::size_t>(index)] = value;
    }
}

void VideoMove(std::uint16_t segment, std::uint32_t from, std::uint32_t to, std::uint32_t length) {
    if (length == 0) {
        return;
    }
    const std::int64_t source = CellByteIndex(segment, from);
    const std::int64_t target = CellByteIndex(segment, to);
    // Both ranges within the cells of one page each: one block move.
    const auto inOnePage = [&](std::int64_t index) {
        return index >= 0 && index % PageLength + length <= ScreenBytes;
    };
    if (inOnePage(source) && inOnePage(target)) {
        std::uint8_t* memory = State().memory.data();
        std::memmove(memory + target, memory + source, length);
        return;
    }
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        bytes[i] = VideoPeek(segment, from + i);
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        VideoPoke(segment, to + i, bytes[i]);
    }
}

void VideoWindowScrolled(int top, int left, int bottom, int right, int lines, int page) {
    const bool wholeScreen =
        top == 1 && left == 1 && bottom == ScreenRows && right == ScreenColumns;
    if (wholeScreen && page == State().shownPage && lines > 0) {
        TerminalScreenScrolled(lines);
    }
}

VideoCell ShownScreenCell(int row, int column) {
    const std::uint32_t offset =
        State().shownPage * std::uint32_t{PageLength} +
        static_cast<std::uint32_t>(((row - 1) * ScreenColumns + (column - 1)) * 2);
    return VideoCell{VideoPeek(TextSegment(), offset), VideoPeek(TextSegment(), offset + 1)};
}

DisplayCounters ReadDisplayCounters() {
    return State().counters;
}

} // namespace korvane
