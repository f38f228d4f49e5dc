// The PC display and its video BIOS, as this host provides them: screen memory at the colour or
// the monochrome text segment, the BIOS data bytes the console reads, the video services the
// console calls, and the colour adapter's status port. The cells reach the user's terminal
// through platform/Terminal.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

inline constexpr std::uint16_t MonochromeSegment = 0xB000;
inline constexpr std::uint16_t ColourSegment = 0xB800;
inline constexpr std::uint16_t ColourStatusPort = 0x3DA;
inline constexpr std::uint16_t BiosPageLengthOffset = 0x4C;    // word: bytes per page
inline constexpr std::uint16_t BiosCrtControllerOffset = 0x63; // low byte of the CRTC port

// What kind of adapter the stand-in behaves as.
enum class DisplayKind {
    Vga,        // colour memory, CRTC D4h, both identification queries answered
    Monochrome, // monochrome memory, CRTC B4h
    Ega,        // colour memory, CRTC D4h, only the EGA information query answered
    FirstColour // colour memory, CRTC D4h, neither query answered: needs retrace waiting
};

// Puts the display back to its state at power-on: every cell a blank in attribute 07h, the
// cursor shape start line 6 and end line 7, page 0 shown, counters cleared. The terminal then
// takes the screen as the one a run starts with.
void ResetDisplay(DisplayKind kind = DisplayKind::Vga);

// BIOS data segment 40h.
std::uint8_t BiosDataByte(std::uint16_t offset);
std::uint16_t BiosDataWord(std::uint16_t offset);

// Video services.
struct VideoModeReport {
    std::uint8_t mode;
    std::uint8_t columns;
    std::uint8_t page;
};
VideoModeReport BiosVideoMode();
void BiosCursorShape(std::uint8_t page, std::uint8_t& start, std::uint8_t& end);
void BiosSetCursorShape(std::uint8_t mode, std::uint8_t start, std::uint8_t end);
void BiosTeletype(std::uint8_t character);
bool BiosDisplayCombination(); // true when the query is supported
bool BiosEgaInformation();     // true when an EGA or later answers

// Ports and interrupts, for retrace waiting.
std::uint8_t PortRead(std::uint16_t port);
void InterruptsOff();
void InterruptsOn();

// Screen memory, byte by byte. Writes that fall outside the cells of a page are dropped.
std::uint8_t VideoPeek(std::uint16_t segment, std::uint32_t offset);
void VideoPoke(std::uint16_t segment, std::uint32_t offset, std::uint8_t value);
// Moves length bytes of screen memory from one offset to another, as a block move would
// (overlap allowed); bytes outside the cells of a page are dropped as single writes are.
void VideoMove(std::uint16_t segment, std::uint32_t from, std::uint32_t to, std::uint32_t length);
// Block forms of single writes, for a display that needs no wait between cells: count cells
// from offset get the bytes of text as characters, each with attribute; or get character as
// their character, their attributes left as they are.
void VideoStoreText(std::uint16_t segment, std::uint32_t offset, const char* text,
                    std::uint32_t count, std::uint8_t attribute);
void VideoFillCharacters(std::uint16_t segment, std::uint32_t offset, std::uint32_t count,
                         std::uint8_t character);

// Told by the console after it moved a window of the given page (page number as shown) up.
void VideoWindowScrolled(int top, int left, int bottom, int right, int lines, int page);

// One cell of the page shown, row and column counted from 1; for the terminal.
struct VideoCell {
    std::uint8_t character;
    std::uint8_t attribute;
};
VideoCell ShownScreenCell(int row, int column);
// The 80 cells of one row of the page shown, character and attribute each, in place.
const std::uint8_t* ShownScreenRow(int row);

// Counters for tests of retrace waiting and memory location.
struct DisplayCounters {
    long statusPortReads;
    long interruptHolds;
    long videoModeQueries;
    long bells;
};
DisplayCounters ReadDisplayCounters();

// What retrace waiting did since the display was reset, in order, for tests: each read of the
// colour status port (with the retrace bit it gave) and each hold and release of interrupts.
enum class RetraceEvent : std::uint8_t { NoRetrace, InRetrace, InterruptsOff, InterruptsOn };
const std::vector<RetraceEvent>& ReadRetraceEvents();

} // namespace korvane
