#include "console/Console.h"
#include "platform/Video.h"

#include <cstdint>

namespace korvane {

namespace {

constexpr std::uint8_t CursorOff = 0x20; // in the start line
constexpr std::uint8_t StartLineBits = 0x1F;
constexpr std::uint8_t Bell = 0x07;

void ReadCursorShape(std::uint8_t& start, std::uint8_t& end) {
    BiosCursorShape(BiosVideoMode().page, start, end);
}

// Some video BIOSes want the mode number at hand when the shape is set, so it is asked for
// right before.
void SetCursorShape(std::uint8_t start, std::uint8_t end) {
    BiosSetCursorShape(BiosVideoMode().mode, start, end);
}

} // namespace

void HideCursor() {
    std::uint8_t start = 0;
    std::uint8_t end = 0;
    ReadCursorShape(start, end);
    SetCursorShape(start | CursorOff, end);
}

void ShowCursor() {
    std::uint8_t start = 0;
    std::uint8_t end = 0;
    ReadCursorShape(start, end);
    SetCursorShape(start & StartLineBits, end);
}

void Beep() {
    BiosTeletype(Bell);
}

} // namespace korvane
