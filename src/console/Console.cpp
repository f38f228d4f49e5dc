#include "console/Console.h"

#include "platform/Process.h"
#include "platform/Video.h"
#include "run/RunState.h"

#include <algorithm>
#include <cstdint>

namespace korvane {

namespace {

constexpr int AreaRows = 25;
constexpr int AreaColumns = 80;
constexpr std::uint8_t MonochromeController = 0xB4;
constexpr std::uint8_t Blank = 0x20;

// Where the screen's cells are, found once per run.
struct ScreenMemory {
    bool located = false;
    std::uint16_t segment = ColourSegment;
    bool retraceWaiting = false; // a first colour adapter shows snow unless cells wait for it
};

ScreenMemory Screen;

void LocateScreen() {
    if (Screen.located) {
        return;
    }
    Screen.located = true;
    if (BiosDataByte(BiosCrtControllerOffset) == MonochromeController) {
        Screen.segment = MonochromeSegment;
        Screen.retraceWaiting = false;
        return;
    }
    Screen.segment = ColourSegment;
    Screen.retraceWaiting = !BiosDisplayCombination() && !BiosEgaInformation();
}

// With retrace waiting on, a cell is touched only at the start of a retrace, and interrupts
// are held off for that one cell.
void BeginCell() {
    if (!Screen.retraceWaiting) {
        return;
    }
    while (PortRead(ColourStatusPort) & 0x01) {
    }
    InterruptsOff();
    while (!(PortRead(ColourStatusPort) & 0x01)) {
    }
}

void EndCell() {
    if (Screen.retraceWaiting) {
        InterruptsOn();
    }
}

// Byte offset of cell number cell of the page that starts at pageStart.
std::uint32_t CellOffset(std::uint32_t pageStart, std::int64_t cell) {
    return static_cast<std::uint32_t>(pageStart + cell * 2);
}

std::int64_t CellNumber(int row, int column, int width) {
    return std::int64_t{row - 1} * width + (column - 1);
}

void WriteCell(std::uint32_t offset, std::uint8_t character, std::uint8_t attribute) {
    BeginCell();
    VideoPoke(Screen.segment, offset, character);
    VideoPoke(Screen.segment, offset + 1, attribute);
    EndCell();
}

void MoveCell(std::uint32_t from, std::uint32_t to) {
    BeginCell();
    VideoPoke(Screen.segment, to, VideoPeek(Screen.segment, from));
    VideoPoke(Screen.segment, to + 1, VideoPeek(Screen.segment, from + 1));
    EndCell();
}

void BlankCell(std::uint32_t offset) {
    BeginCell();
    VideoPoke(Screen.segment, offset, Blank);
    EndCell();
}

} // namespace

void PrintAt(const ByteString& text, int row, int column, int attribute) {
    LocateScreen();
    const int width = BiosVideoMode().columns;
    const std::int64_t first = CellNumber(row, column, width);
    // Bytes beyond the end of row 25 have no cell of the message area to go to.
    const std::int64_t room = std::max<std::int64_t>(0, std::int64_t{AreaRows} * width - first);
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), room);
    if (count <= 0) {
        return;
    }
    HoldEndings(); // a run ended from outside shows no line half written
    if (!Screen.retraceWaiting) {
        VideoStoreText(Screen.segment, CellOffset(0, first), text.data(),
                       static_cast<std::uint32_t>(count), static_cast<std::uint8_t>(attribute));
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            WriteCell(CellOffset(0, first + i),
                      static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                      static_cast<std::uint8_t>(attribute));
        }
    }
    ReleaseEndings();
}

namespace {

// Moves rows top + lines .. bottom of the window up by lines rows, cell by cell.
void MoveRows(std::uint32_t pageStart, int top, int left, int bottom, int cells, int lines,
              int width) {
    // Rows as wide as the screen lie one after another: without a wait between cells they move
    // as one block.
    if (!Screen.retraceWaiting && cells == width) {
        const int rows = bottom - top + 1 - lines;
        VideoMove(Screen.segment, CellOffset(pageStart, CellNumber(top + lines, left, width)),
                  CellOffset(pageStart, CellNumber(top, left, width)),
                  static_cast<std::uint32_t>(rows * cells) * 2);
        return;
    }
    for (int row = top; row <= bottom - lines; ++row) {
        const std::uint32_t from = CellOffset(pageStart, CellNumber(row + lines, left, width));
        const std::uint32_t to = CellOffset(pageStart, CellNumber(row, left, width));
        if (!Screen.retraceWaiting) {
            VideoMove(Screen.segment, from, to, static_cast<std::uint32_t>(cells) * 2);
            continue;
        }
        for (int k = 0; k < cells; ++k) {
            MoveCell(from + static_cast<std::uint32_t>(k) * 2,
                     to + static_cast<std::uint32_t>(k) * 2);
        }
    }
}

void BlankRows(std::uint32_t pageStart, int first, int last, int left, int cells, int width) {
    for (int row = first; row <= last; ++row) {
        const std::uint32_t offset = CellOffset(pageStart, CellNumber(row, left, width));
        if (!Screen.retraceWaiting) {
            VideoFillCharacters(Screen.segment, offset, static_cast<std::uint32_t>(cells), Blank);
            continue;
        }
        for (int k = 0; k < cells; ++k) {
            BlankCell(offset + static_cast<std::uint32_t>(k) * 2);
        }
    }
}

} // namespace

void ScrollUp(int top, int left, int bottom, int right, int lines, int page) {
    LocateScreen();
    const VideoModeReport mode = BiosVideoMode();
    const int width = mode.columns;
    const int pageNumber = (page & 0xFF) == 0xFF ? mode.page : (page & 0xFF);
    const std::uint32_t pageLength = BiosDataWord(BiosPageLengthOffset) & 0xFFF0u;
    const std::uint32_t pageStart = static_cast<std::uint32_t>(pageNumber) * pageLength;
    const int height = bottom - top + 1;
    const int cells = right - left + 1;
    if (height <= 0 || cells <= 0) {
        return;
    }
    lines = std::clamp(lines, 0, height); // more than the window holds blanks the window
    HoldEndings(); // a run ended from outside sees the screen before the move or after it
    MoveRows(pageStart, top, left, bottom, cells, lines, width);
    BlankRows(pageStart, bottom - lines + 1, bottom, left, cells, width);
    VideoWindowScrolled(top, left, bottom, right, lines, pageNumber);
    ReleaseEndings();
}

void EmitLine(const ByteString& text, int gap) {
    PrintAt(text, 24, 1, Run.TextColour);
    ScrollUp(1, 1, AreaRows, AreaColumns, gap, -1);
}

void ResetConsole() {
    Screen = ScreenMemory{};
}

} // namespace korvane
