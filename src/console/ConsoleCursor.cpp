#include "console/Console.h"

#include <cstdint>

namespace korvane {

namespace {

constexpr std::uint8_t CursorOff = 0x20; // in the start line
constexpr std::uint8_t StartLineBits = 0x1F;

} // namespace

// Both read the shape afresh: nothing is kept between the two.
void HideCursor() {
    const CursorShape shape = ReadCursorShape();
    SetCursorShape({static_cast<std::uint8_t>(shape.start | CursorOff), shape.end});
}

void ShowCursor() {
    const CursorShape shape = ReadCursorShape();
    SetCursorShape({static_cast<std::uint8_t>(shape.start & StartLineBits), shape.end});
}

} // namespace korvane
