#include "platform/Video.h"

#include "platform/Terminal.h"

#include <algorithm>
#include <array>
#include <bit>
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
constexpr std::uint32_t RowBytes = ScreenColumns * 2;
constexpr int Pages = ColourMemoryBytes / PageLength;

// Each page keeps its 25 rows as a ring, so the scroll of a whole page by a line or two turns
// it instead of moving every cell; what screen memory reads and writes is the same.
struct Display {
    DisplayKind kind = DisplayKind::Vga;
    std::array<std::uint8_t, ColourMemoryBytes> memory{};
    std::array<std::uint8_t, Pages> firstRow{}; // where each page's row 1 is kept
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

// Where row (from 0) of page is kept.
std::uint8_t* RowAt(std::uint32_t page, std::uint32_t row) {
    Display& d = State();
    const std::uint32_t kept = (row + d.firstRow[page]) % ScreenRows;
    return d.memory.data() + page * PageLength + kept * RowBytes;
}

// Where the byte at index (as CellByteIndex gives it) is kept.
std::uint8_t& ByteAt(std::int64_t index) {
    const auto linear = static_cast<std::uint32_t>(index);
    const std::uint32_t within = linear % PageLength;
    return RowAt(linear / PageLength, within / RowBytes)[within % RowBytes];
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

// The retrace steps of a run, kept apart from the display: only retrace waiting adds to them,
// never the block writes a display without waiting gets.
std::vector<RetraceEvent>& RetraceEvents() {
    static std::vector<RetraceEvent> events;
    return events;
}

void RecordRetraceEvent(RetraceEvent event) {
    constexpr std::size_t Kept = 1 << 20; // a whole run's steps, with room to spare
    if (RetraceEvents().size() < Kept) {
        RetraceEvents().push_back(event);
    }
}

} // namespace

void ResetDisplay(DisplayKind kind) {
    State() = PowerOn(kind);
    RetraceEvents().clear();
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
        return d.kind == DisplayKind::Vga || d.kind == DisplayKind::Ega ? ScreenRows - 1 : 0;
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

// The display-combination query came with the VGA; an EGA answers only its own.
bool BiosDisplayCombination() {
    return State().kind != DisplayKind::FirstColour && State().kind != DisplayKind::Ega;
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
    RecordRetraceEvent((d.status & 0x01) != 0 ? RetraceEvent::InRetrace : RetraceEvent::NoRetrace);
    return d.status;
}

void InterruptsOff() {
    ++State().counters.interruptHolds;
    RecordRetraceEvent(RetraceEvent::InterruptsOff);
}

void InterruptsOn() {
    RecordRetraceEvent(RetraceEvent::InterruptsOn);
}

std::uint8_t VideoPeek(std::uint16_t segment, std::uint32_t offset) {
    const std::int64_t index = CellByteIndex(segment, offset);
    return index < 0 ? 0 : ByteAt(index);
}

void VideoPoke(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    const std::int64_t index = CellByteIndex(segment, offset);
    if (index >= 0) {
        ByteAt(index) = value;
    }
}

namespace {

// The index of count bytes from offset when all of them are cells of one page, else -1.
std::int64_t BytesInOnePage(std::uint16_t segment, std::uint32_t offset, std::uint32_t count) {
    const std::int64_t index = CellByteIndex(segment, offset);
    if (index < 0 || index % PageLength + std::int64_t{count} > ScreenBytes) {
        return -1;
    }
    return index;
}

// Where the host keeps a word's low byte first, four cells are stored as one word.
constexpr bool FourCellsAsAWord = std::endian::native == std::endian::little;

// Stores count cells in a row: the bytes of text as characters, each with attribute.
void StoreCells(std::uint8_t* cells, const char* text, std::uint32_t count,
                std::uint8_t attribute) {
    std::uint8_t* const end = cells + 2 * count;
    if constexpr (FourCellsAsAWord) {
        const std::uint64_t attributes = 0x0100010001000100ull * attribute;
        // Four characters spread to the low bytes of four cells.
        auto spread = [attributes](std::uint64_t word) {
            word = (word | word << 16) & 0x0000FFFF0000FFFFull;
            word = (word | word << 8) & 0x00FF00FF00FF00FFull;
            return word | attributes;
        };
        for (; cells + 16 <= end; cells += 16, text += 8) {
            std::uint64_t characters = 0;
            std::memcpy(&characters, text, sizeof characters);
            const std::uint64_t low = spread(characters & 0xFFFFFFFFull);
            const std::uint64_t high = spread(characters >> 32);
            std::memcpy(cells, &low, sizeof low);
            std::memcpy(cells + 8, &high, sizeof high);
        }
        for (; cells + 8 <= end; cells += 8, text += 4) {
            std::uint32_t characters = 0;
            std::memcpy(&characters, text, sizeof characters);
            const std::uint64_t word = spread(characters);
            std::memcpy(cells, &word, sizeof word);
        }
    }
    for (; cells < end; cells += 2, ++text) {
        cells[0] = static_cast<std::uint8_t>(*text);
        cells[1] = attribute;
    }
}

// Sets the character of count cells in a row, their attributes left as they are.
void FillCharacters(std::uint8_t* cells, std::uint32_t count, std::uint8_t character) {
    std::uint8_t* const end = cells + 2 * count;
    if constexpr (FourCellsAsAWord) {
        const std::uint64_t characters = 0x0001000100010001ull * character;
        for (; cells + 16 <= end; cells += 16) {
            std::uint64_t words[2];
            std::memcpy(words, cells, sizeof words);
            words[0] = (words[0] & 0xFF00FF00FF00FF00ull) | characters;
            words[1] = (words[1] & 0xFF00FF00FF00FF00ull) | characters;
            std::memcpy(cells, words, sizeof words);
        }
        for (; cells + 8 <= end; cells += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, cells, sizeof word);
            word = (word & 0xFF00FF00FF00FF00ull) | characters;
            std::memcpy(cells, &word, sizeof word);
        }
    }
    for (; cells < end; cells += 2) {
        cells[0] = character;
    }
}

// Turns the ring of a page by lines rows: as a block move of rows lines + 1 to 25 up to row 1
// would, which leaves the last lines rows as they were.
void TurnPage(std::uint32_t page, std::uint32_t lines) {
    Display& d = State();
    d.firstRow[page] = static_cast<std::uint8_t>((d.firstRow[page] + lines) % ScreenRows);
    for (std::uint32_t row = ScreenRows - lines; row < ScreenRows; ++row) {
        std::memcpy(RowAt(page, row), RowAt(page, row - lines), RowBytes);
    }
}

// Moves whole rows of one page; false when the move is not one of whole rows.
bool MoveRows(std::int64_t source, std::int64_t target, std::uint32_t length) {
    if (source < 0 || target < 0 || source / PageLength != target / PageLength ||
        source % RowBytes != 0 || target % RowBytes != 0 || length % RowBytes != 0) {
        return false;
    }
    const auto page = static_cast<std::uint32_t>(source / PageLength);
    const auto from = static_cast<std::uint32_t>(source % PageLength / RowBytes);
    const auto to = static_cast<std::uint32_t>(target % PageLength / RowBytes);
    const std::uint32_t rows = length / RowBytes;
    if (to == 0 && from + rows == ScreenRows && 2 * from <= ScreenRows) {
        TurnPage(page, from);
        return true;
    }
    // Upwards from the top row down, downwards from the bottom row up, so no row is overwritten
    // before it has moved.
    for (std::uint32_t i = 0; i < rows; ++i) {
        const std::uint32_t k = to < from ? i : rows - 1 - i;
        std::memmove(RowAt(page, to + k), RowAt(page, from + k), RowBytes);
    }
    return true;
}

// Calls work(cells, count) for each run of the count cells from index that lie in one row.
template <typename Work> void ForEachRowPart(std::int64_t index, std::uint32_t count, Work work) {
    const auto page = static_cast<std::uint32_t>(index / PageLength);
    std::uint32_t within = static_cast<std::uint32_t>(index % PageLength);
    while (count > 0) {
        const std::uint32_t cells = std::min(count, (RowBytes - within % RowBytes) / 2);
        work(RowAt(page, within / RowBytes) + within % RowBytes, cells);
        count -= cells;
        within += cells * 2;
    }
}

} // namespace

void VideoMove(std::uint16_t segment, std::uint32_t from, std::uint32_t to, std::uint32_t length) {
    if (length == 0) {
        return;
    }
    const std::int64_t source = BytesInOnePage(segment, from, length);
    const std::int64_t target = BytesInOnePage(segment, to, length);
    if (MoveRows(source, target, length)) {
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

void VideoStoreText(std::uint16_t segment, std::uint32_t offset, const char* text,
                    std::uint32_t count, std::uint8_t attribute) {
    const std::int64_t index = BytesInOnePage(segment, offset, count * 2);
    if (index < 0 || index % 2 != 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            VideoPoke(segment, offset + 2 * i, static_cast<std::uint8_t>(text[i]));
            VideoPoke(segment, offset + 2 * i + 1, attribute);
        }
        return;
    }
    ForEachRowPart(index, count, [&](std::uint8_t* cells, std::uint32_t cellCount) {
        StoreCells(cells, text, cellCount, attribute);
        text += cellCount;
    });
}

void VideoFillCharacters(std::uint16_t segment, std::uint32_t offset, std::uint32_t count,
                         std::uint8_t character) {
    const std::int64_t index = BytesInOnePage(segment, offset, count * 2);
    if (index < 0 || index % 2 != 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            VideoPoke(segment, offset + 2 * i, character);
        }
        return;
    }
    ForEachRowPart(index, count, [&](std::uint8_t* cells, std::uint32_t cellCount) {
        FillCharacters(cells, cellCount, character);
    });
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

const std::uint8_t* ShownScreenRow(int row) {
    return RowAt(State().shownPage, static_cast<std::uint32_t>(row - 1));
}

DisplayCounters ReadDisplayCounters() {
    return State().counters;
}

const std::vector<RetraceEvent>& ReadRetraceEvents() {
    return RetraceEvents();
}

} // namespace korvane
